// Writing the runner's screens as PNG files.
#include "runner/picture_output.h"

#include <cctype>
#include <cstdio>

#include "runner/screen_picture.h"

namespace runner {

namespace {

class PictureOutput : public ScreenOutput {
public:
    explicit PictureOutput(const std::string &folder) : dir(folder) {}

    void show(const std::string &label, const gCanvas &canvas) override
    {
        std::string error = writePng(canvas.items(), dir + "/" + pictureName(written++, label));
        if (!error.empty())
            std::fprintf(stderr, "veltari-runner: cannot write the picture %s\n", error.c_str());
    }
    void flush() override {}  // each picture is written whole when its screen comes
    void finish(int) override {}

private:
    std::string dir;
    int written = 0;
};

}  // namespace

std::string pictureName(int number, const std::string &label)
{
    const std::string after = "after ";
    std::string step = label.compare(0, after.size(), after) == 0 ? label.substr(after.size()) : label;
    // Whatever a typed text holds, the name stays one plain file name.
    const size_t longest = 40;  // characters of the step in the name
    if (step.size() > longest)
        step.resize(longest);
    for (char &c : step)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '-';
    char number3[16];
    std::snprintf(number3, sizeof number3, "%03d", number);
    return number3 + ("-" + step) + ".png";
}

std::unique_ptr<ScreenOutput> makePictureOutput(const std::string &dir)
{
    return std::make_unique<PictureOutput>(dir);
}

}  // namespace runner
