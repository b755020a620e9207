// Box names: the right length and alphabet, and no two alike.
#include "store/box_names.h"

#include <gtest/gtest.h>

#include <set>

namespace quintara {
namespace {

TEST(BoxNames, AreShortRandomAndSafeInAPath) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string name = new_box_name();
    ASSERT_EQ(name.size(), kBoxNameLength);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdefghjkmnpqrstvwxyz"), std::string::npos) << name;
    EXPECT_TRUE(seen.insert(name).second) << name;
  }
  // Every character of the alphabet turns up in 12,000 draws.
  std::set<char> used;
  for (const std::string &name : seen) used.insert(name.begin(), name.end());
  EXPECT_EQ(used.size(), 32u);
}

}  // namespace
}  // namespace quintara
