// Capturing standard output and standard error: what is written at the
// descriptor and through stdio, and the descriptor given back afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "support/output_capture.h"

namespace {

TEST(OutputCapture, TakesWritesAndStdioThenGivesTheDescriptorBack)
{
    const struct {
        int descriptor;
        FILE *stream;
    } streams[] = {{1, stdout}, {2, stderr}};
    for (const auto &s : streams) {
        // The texts are compared after the captures end, so that a failure
        // report is not captured with them.
        std::string inside, outside;
        {
            kit::OutputCapture outer(s.descriptor);
            {
                kit::OutputCapture inner(s.descriptor);
                (void)!write(s.descriptor, "direct\n", 7);
                std::fputs("through stdio\n", s.stream);  // stdout may still hold it in its buffer
                inside = inner.text();
            }
            (void)!write(s.descriptor, "after\n", 6);
            outside = outer.text();
        }
        EXPECT_EQ(inside, "direct\nthrough stdio\n") << s.descriptor;
        EXPECT_EQ(outside, "after\n") << s.descriptor;
    }
}

TEST(OutputCapture, StdoutAndStderrAreKeptApart)
{
    std::string out, err;
    {
        kit::StdoutCapture stdoutCapture;
        kit::StderrCapture stderrCapture;
        std::printf("to standard output\n");
        std::fprintf(stderr, "to standard error\n");
        out = stdoutCapture.text();
        err = stderrCapture.text();
    }
    EXPECT_EQ(out, "to standard output\n");
    EXPECT_EQ(err, "to standard error\n");
}

}  // namespace
