/*
 * Checks the in-memory descriptor manager itself, since tests built on it rely on its file rules,
 * failure countdowns and name handling. Each test makes its own manager, so files, settings and
 * recorded calls do not carry over. Requests come from one helper, which varies only the file
 * name, the direction and the overwrite flag.
 */
#include "test_support/hlx_test.h"
#include "tftp_interfaces/testing/CFakeFDManager.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// `transmit` true asks for a download, which needs the file; false asks for an upload, which
// creates it. The remaining values are fixed, as the manager's open does not look at them.
CStatePtr request(const std::string& file, bool transmit, bool overwrite = false) {
    CStatePtr state(new CState(1, CState::send_data, hlx::CEndpoint("127.0.0.1:5000"), 1000000, 512));
    state->setFile(file);
    state->setTransmit(transmit);
    state->setOverwrite(overwrite);
    return state;
}

} // namespace

TEST(CFakeFDManager, OpensAsTheLocalManagerDoes) {
    hlx::test::CFakeFDManager manager;
    manager.setFile("old.bin", "0123456789");

    // Both refusals must leave nothing open: a download of a missing file, and an upload onto an
    // existing one without overwrite.
    EXPECT_EQ(hlx::test::caught([&] { manager.open(request("missing.bin", true)); }).errorCode(), uint32_t(ENOENT));
    EXPECT_EQ(hlx::test::caught([&] { manager.open(request("old.bin", false)); }).errorCode(), uint32_t(EEXIST));
    EXPECT_EQ(manager.openCount(), 0);

    CIDescriptor* download = manager.open(request("old.bin", true));
    EXPECT_EQ(download->fileName(), "old.bin");
    EXPECT_EQ(manager.size(download), 10);
    char buffer[8];
    EXPECT_EQ(manager.read(buffer, 0, 8, download), 8);
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    // Only 2 of the 10 bytes remain at offset 8, so the read is short. Offset 10, exactly the end,
    // and 4000, far beyond it, both give 0.
    EXPECT_EQ(manager.read(buffer, 8, 8, download), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(manager.read(buffer, 10, 8, download), 0);
    EXPECT_EQ(manager.read(buffer, 4000, 8, download), 0);

    // Opening with overwrite empties the file at once, before any write and while the download
    // handle is still open.
    CIDescriptor* upload = manager.open(request("old.bin", false, true));
    EXPECT_EQ(manager.file("old.bin"), "");
    manager.write("abc", 0, 3, upload);
    manager.write("def", 3, 3, upload);
    EXPECT_EQ(manager.file("old.bin"), "abcdef");
    EXPECT_EQ(manager.openCount(), 2);

    // Closing null is recorded but leaves the count of open descriptors at 2.
    manager.close(nullptr);
    EXPECT_EQ(manager.openCount(), 2);
    manager.close(download);
    manager.close(upload);
    EXPECT_EQ(manager.openCount(), 0);
    // The first entry is the open that failed, which shows that calls are recorded before they are
    // checked.
    EXPECT_EQ(manager.calls().front(), "open missing.bin");
    EXPECT_EQ(manager.calls().back(), "close");
}

TEST(CFakeFDManager, FailsOnRequest) {
    hlx::test::CFakeFDManager manager;
    manager.setFile("f", std::string(100, 'x'));
    // 3 << 30 is 3221225472, more than a signed 32-bit integer holds, while the stored content
    // stays at 100 bytes.
    manager.setReportedSize("f", int64_t{3} << 30);
    CIDescriptor* descriptor = manager.open(request("f", true));
    EXPECT_EQ(manager.size(descriptor), int64_t{3} << 30);

    char buffer[10];
    // Two reads pass and the third fails. The fourth fails too, because the error persists until
    // it is set to 0.
    manager.failRead(EIO, 2);
    EXPECT_EQ(manager.read(buffer, 0, 10, descriptor), 10);
    EXPECT_EQ(manager.read(buffer, 10, 10, descriptor), 10);
    EXPECT_EQ(hlx::test::caught([&] { manager.read(buffer, 20, 10, descriptor); }).errorCode(), uint32_t(EIO));
    EXPECT_EQ(hlx::test::caught([&] { manager.read(buffer, 20, 10, descriptor); }).errorCode(), uint32_t(EIO));
    manager.failRead(0);
    EXPECT_EQ(manager.read(buffer, 20, 10, descriptor), 10);

    manager.failOpen(EACCES);
    EXPECT_EQ(hlx::test::caught([&] { manager.open(request("f", true)); }).errorCode(), uint32_t(EACCES));
    manager.failOpen(0);

    CIDescriptor* upload = manager.open(request("up", false));
    // One write passes. The second throws before it touches the content, so the file still holds
    // just "a".
    manager.failWrite(ENOSPC, 1);
    manager.write("a", 0, 1, upload);
    EXPECT_EQ(hlx::test::caught([&] { manager.write("b", 1, 1, upload); }).errorCode(), uint32_t(ENOSPC));
    EXPECT_EQ(manager.file("up"), "a");
    manager.close(upload);
    manager.close(descriptor);
}

TEST(CFakeFDManager, MassagesOnlyWithTheFlag) {
    hlx::test::CFakeFDManager manager;
    manager.renameRequest("../x", "x");
    manager.refuseRequest("bad");
    const hlx::CEndpoint client("127.0.0.1:5000");

    std::string name = "../x";
    EXPECT_TRUE(manager.massageReqFileName(client, name));
    EXPECT_EQ(name, "x");
    // The refusal arrives as an exception of severity warning, and its text joins the message with
    // the reason in brackets.
    name = "bad";
    const hlx::CException refusal = hlx::test::caught([&] { manager.massageReqFileName(client, name); });
    EXPECT_EQ(refusal.severity(), hlx::CException::warning);
    EXPECT_EQ(refusal.text(), "Refusing connection from 127.0.0.1:5000. (File name 'bad' looks suspicious.)");

    manager.setMassageFileNames(false);
    // Set again because the earlier calls changed it. With the flag off, even a name that has a
    // rename comes back as it was.
    name = "../x";
    EXPECT_FALSE(manager.massageReqFileName(client, name));
    EXPECT_EQ(name, "../x");
}
