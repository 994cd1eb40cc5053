/*
 * Opens the C library by its soname, calls strlen through the address found for it, and checks
 * that a missing library or symbol gives an error that names it.
 */
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarnwick::platform {
namespace {

TEST(SharedLibrary, LoadsByItsSonameAndFindsItsFunctions) {
  auto libc = SharedLibrary::open("libc.so.6");
  ASSERT_TRUE(libc) << libc.error();
  auto found = libc->symbol("strlen");
  ASSERT_TRUE(found) << found.error();
  // The void* is cast to strlen's own type, and "four" gives 4 only if the address is really that
  // function.
  EXPECT_EQ(reinterpret_cast<decltype(&std::strlen)>(*found)("four"), 4u);
}

TEST(SharedLibrary, NamesWhatIsMissing) {
  const auto absent = SharedLibrary::open("libtarnwick-absent.so.9");
  ASSERT_FALSE(absent);
  // find is used, not equality, because the linker's reason after the colon varies between
  // systems.
  EXPECT_NE(absent.error().find("cannot load libtarnwick-absent.so.9: "), std::string::npos) << absent.error();

  auto libc = SharedLibrary::open("libc.so.6");
  ASSERT_TRUE(libc) << libc.error();
  const auto missing = libc->symbol("tarnwick_no_such_function");
  ASSERT_FALSE(missing);
  // The message is checked up to the symbol name and the linker's text is left out.
  EXPECT_NE(missing.error().find("libc.so.6 has no symbol tarnwick_no_such_function"), std::string::npos)
      << missing.error();
}

}  // namespace
}  // namespace tarnwick::platform
