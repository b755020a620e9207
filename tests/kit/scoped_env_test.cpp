// An environment variable set or unset for a while: its value meanwhile, and
// the value it has again afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "support/scoped_env.h"

namespace {

const char *const variable = "KIT_TEST_SCOPED_ENV";

// An unset variable gives nullopt, so it can be told apart from one set to an empty string.
std::optional<std::string> current()
{
    const char *value = std::getenv(variable);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> given(const char *value)
{
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ScopedEnv, SetsOrUnsetsForAWhileThenRestores)
{
    // A null during unsets the variable for the scope. Afterwards the value from before must come
    // back, whether it was a value, empty or unset.
    const struct {
        const char *before;  // null: unset
        const char *during;  // null: unset
    } cases[] = {
        {nullptr, "new"}, {nullptr, ""}, {nullptr, nullptr}, {"old", "new"}, {"old", nullptr}, {"", nullptr},
    };
    for (const auto &c : cases) {
        if (c.before)
            setenv(variable, c.before, 1);
        else
            unsetenv(variable);
        {
            kit::ScopedEnv env(variable, c.during);
            EXPECT_EQ(current(), given(c.during)) << (c.before ? c.before : "(unset)");
        }
        EXPECT_EQ(current(), given(c.before)) << (c.during ? c.during : "(unset)");
    }
    // The next test expects the variable to be unset once its own scope ends, so it is cleared
    // here.
    unsetenv(variable);
}

TEST(ScopedEnv, TakesAValueAsAString)
{
    std::string value = "from a string";
    {
        kit::ScopedEnv env(variable, value);
        EXPECT_EQ(current(), value);
    }
    EXPECT_EQ(current(), std::nullopt);
}

}  // namespace
