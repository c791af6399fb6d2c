#include "platform/address_watch.h"
#include "platform/process.h"
#include "platform/shared_library.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>

TEST(Process, ExecutableAndHost) {
    const std::string path = hlx::platform::executablePath();
    EXPECT_EQ(path.rfind('/') + 1, path.size() - std::string("hlx_platform_tests").size()) << path;
    EXPECT_EQ(hlx::platform::systemDescription().rfind("Linux ", 0), 0u);
    std::string name;
    EXPECT_TRUE(hlx::platform::localHostName(name));
    EXPECT_FALSE(name.empty());
}

TEST(Process, NoPrivilegesToDropIsNoChange) {
    hlx::platform::CPrivilegeStep failed = hlx::platform::CPrivilegeStep::uid;
    EXPECT_EQ(hlx::platform::dropPrivileges(nullptr, nullptr, failed), 0);
    EXPECT_EQ(failed, hlx::platform::CPrivilegeStep::none);
}

TEST(SharedLibrary, OnlyPathsAreLoaded) {
    std::string error;
    int code = 0;
    EXPECT_EQ(hlx::platform::openLibrary("libc.so.6", error, code), nullptr);
    EXPECT_EQ(code, EINVAL);
    EXPECT_EQ(hlx::platform::openLibrary("/nonexistent/x.so", error, code), nullptr);
    EXPECT_EQ(code, ENOENT);
    EXPECT_NE(error.find("/nonexistent/x.so"), std::string::npos);
}

TEST(AddressWatch, ArmingLeavesNothingToRead) {
    auto watch = hlx::platform::createAddressWatch();
    EXPECT_EQ(watch->handle(), -1);
    ASSERT_TRUE(watch->arm());
    ASSERT_GE(watch->handle(), 0);
    pollfd entry{watch->handle(), POLLIN, 0};
    EXPECT_EQ(::poll(&entry, 1, 0), 0);
    const int handle = watch->handle();
    EXPECT_TRUE(watch->arm());
    EXPECT_EQ(watch->handle(), handle);
}
