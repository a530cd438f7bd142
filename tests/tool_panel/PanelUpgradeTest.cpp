// The device-information items and the USB upgrade button.
#include <netinet/in.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "PanelTestSupport.h"
#include "TftpNotify.h"
#include "ToolState.h"
#include "UpdateDesc.h"
#include "net/TftpFetcher.h"
#include "support/LoopbackPort.h"

namespace {

class PanelUpgradeTest : public PanelTest {
protected:
    // Identity calls that record and answer from texts.
    IdentityCalls recorded() {
        // Each identity item gets its own get and set callback. Each one captures its index, so a
        // log entry names the item the panel chose and not just the order of the calls.
        IdentityCalls c;
        for (int i = 0; i < kIdentityItems; ++i) {
            // The read callback logs the device and the buffer size it was given, then copies at
            // most that many bytes of the prepared answer. It never adds a terminator, so a
            // 63-byte answer with size 63 fills the buffer completely.
            c.get[i] = [this, i](int32_t device, void* buffer, int32_t* size) {
                log << QString("get%1(%2,%3)").arg(i).arg(device).arg(*size);
                std::memcpy(buffer, answers[i].data(),
                            std::min<std::size_t>(answers[i].size(), std::size_t(*size)));
                return 0;
            };
            // The write callback logs exactly size bytes as Latin-1 text. The log therefore shows
            // what the panel passed and whether a terminator was counted in the size.
            c.set[i] = [this, i](int32_t device, const void* buffer, int32_t size) {
                log << QString("set%1(%2,%3)")
                           .arg(i)
                           .arg(device)
                           .arg(QString::fromLatin1(static_cast<const char*>(buffer), size));
                return 0;
            };
        }
        return c;
    }
    // Only the file names matter to the upgrade lookup, so the contents default to one byte. The
    // Upgrade folder is created first because the stream would not open in a missing folder.
    void file(const std::string& name, const std::string& bytes = "x") {
        std::filesystem::create_directories(dir_.path() + "/Upgrade");
        std::ofstream(dir_.path() + "/Upgrade/" + name, std::ios::binary) << bytes;
    }

    // Clicks a button of a group the panel keeps disabled until the cameras run.
    void press(const char* name) {
        QPushButton* button = w<QPushButton>(name);
        // Every ancestor must be enabled as well, because a widget under a disabled parent stays
        // disabled and a click on it does nothing.
        for (QWidget* p = button; p; p = p->parentWidget())
            p->setEnabled(true);
        button->click();
    }

    // Tests compare the whole list, so an extra, missing or reordered callback fails the
    // expectation.
    QStringList log;
    // Indexed by the identity item constants. An item left empty answers with zero bytes.
    std::string answers[kIdentityItems];
};

TEST_F(PanelUpgradeTest, ReadShowsTheChosenItemUpToItsFirstZero) {
    controlWidget& panel = build();
    panel.setIdentityCalls(recorded());
    // The read must show all 63 characters without running past the buffer, even though the camera
    // supplied no terminator.
    answers[kIdentitySN] = std::string(63, 'N');  // fills the buffer: no terminator from the camera
    // The embedded zero must end the shown text at "aa:bb", hiding the bytes after it.
    answers[kIdentityMAC] = std::string("aa:bb\0zz", 8);
    answers[kIdentitySoftVer] = "2.0.1";
    answers[kIdentityUpgradeFlag] = "1";
    // The expected log shows that combo index i calls get i with size 63, so want follows the item
    // order. Index 1 is the unterminated 63-character answer.
    const char* want[] = {"1", nullptr, "aa:bb", "2.0.1"};
    for (int index = 0; index < 4; ++index) {
        w<QComboBox>("comboBox_deviceInfo")->setCurrentIndex(index);
        press("pushButton_deviceInfo_Read");
        EXPECT_EQ(w<QTextEdit>("paramsTextEdit")->toPlainText(),
                  want[index] ? QString(want[index]) : QString(63, 'N'));
    }
    EXPECT_EQ(log, QStringList({"get0(0,63)", "get1(0,63)", "get2(0,63)", "get3(0,63)"}));
}

TEST_F(PanelUpgradeTest, WriteGoesToItsItemAndOnlyTheUpgradeFlagRunsTheServer) {
    controlWidget& panel = build();
    panel.setIdentityCalls(recorded());
    w<QTextEdit>("paramsTextEdit")->setPlainText("SN-0042");
    w<QComboBox>("comboBox_deviceInfo")->setCurrentIndex(1);
    press("pushButton_deviceInfo_Write");
    // Only item 1 is written, with the typed text and no terminator. No message box appears and
    // the server stays down.
    EXPECT_EQ(log, QStringList({"set1(0,SN-0042)"}));
    EXPECT_TRUE(seams_.boxes.isEmpty());
    EXPECT_FALSE(g_tftpRunning);
}

TEST_F(PanelUpgradeTest, SettingTheUpgradeFlagServesTheImageToTheCamera) {
    // 70000 bytes is far more than one default 512-byte TFTP block, so the transfer must run
    // through many blocks and the final short one.
    const std::string image(70000, 'I');
    file("update.img", image);
    controlWidget& panel = build();
    panel.setIdentityCalls(recorded());
    TftpConfig config;
    // A free loopback port with a loopback bind keeps the server private to this test.
    config.port = freeLoopbackPort();
    config.bindAddress = INADDR_LOOPBACK;
    config.folder = dir_.path() + "/Upgrade";
    config.pollMs = 20;
    panel.setTftpConfig(config);
    vcam::TftpFetchStatus fetched;
    // This hook runs where the modal dialog would block. The test plays the camera here, while the
    // panel's server is up.
    seams_.onExec = [&](QDialog&) {
        // The flag was written with the server up: the camera fetches while the dialog is open.
        EXPECT_EQ(log, QStringList({"set0(0,127.0.0.1)"}));
        EXPECT_TRUE(g_tftpRunning);
        vcam::TftpFetchOptions options;
        options.port = config.port;
        options.timeoutMs = 200;
        vcam::TftpFetcher camera(options);
        camera.Start("127.0.0.1");
        // processUntil keeps the event loop running while waiting, so the server inside the panel
        // can answer the fetcher on the same thread.
        EXPECT_TRUE(processUntil([&] { return camera.Status().state != vcam::TftpFetchStatus::Running; }));
        fetched = camera.Status();
    };
    w<QTextEdit>("paramsTextEdit")->setPlainText("127.0.0.1");
    w<QComboBox>("comboBox_deviceInfo")->setCurrentIndex(0);
    press("pushButton_deviceInfo_Write");
    EXPECT_EQ(seams_.boxes, QStringList({"exec tftpServer"}));
    EXPECT_EQ(fetched.state, vcam::TftpFetchStatus::Done) << fetched.error;
    EXPECT_TRUE(std::string(fetched.data.begin(), fetched.data.end()) == image);
    EXPECT_FALSE(g_tftpRunning);  // the dialog's end stopped the server
}

TEST_F(PanelUpgradeTest, TheUpgradeButtonFindsTheFilesSwitchesTheCameraAndOpensTheDialog) {
    // nor picks a_nor.bin over b_nor.bin and gets no image, because only a nand image exists. The
    // empty flash type falls back to the nor files. "NAND" has nand files yet expects nothing, so
    // the match is exact.
    struct Case {
        std::string flashType;  // as the camera reports it
        std::vector<std::string> files;
        QString loader, image;  // expected, file names
        bool opens;
    } cases[] = {
        {"nor", {"b_nor.bin", "a_nor.bin", "fw_nand.img"}, "a_nor.bin", "", true},
        {"nand", {"l_nand.bin", "fw_nand.img", "fw_nor.img"}, "l_nand.bin", "fw_nand.img", true},
        {"NAND", {"l_nand.bin", "fw_nand.img"}, "", "", false},
        {"", {"l_nor.bin", "fw_nor.img"}, "l_nor.bin", "fw_nor.img", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flashType);
        // Each case starts from an empty folder, fresh properties, upgrade state 0 and cleared
        // seams, so no earlier case leaks into it.
        std::filesystem::remove_all(dir_.path() + "/Upgrade");
        for (const std::string& f : c.files)
            file(f);
        FakeSdk::instance().setProperty(0xF0000019,
                                        std::vector<uint8_t>(c.flashType.begin(), c.flashType.end()));
        // The expected write keeps these bytes except the first, which changes from 0x01 to 0x10.
        FakeSdk::instance().setProperty(0xF000000B, {0x01, 0x22, 0x33, 0x44, 0x55});
        g_upgradeState = 0;
        seams_.boxes.clear();
        seams_.sleeps.clear();
        controlWidget& panel = build();
        int upgrades = 0;
        QObject::connect(&panel, &CameraPanel::sigUpgrade, [&] { ++upgrades; });
        press("pushButton_upgrade");
        // Upgrade mode counts as entered even in the case that writes nothing and raises no
        // signal.
        EXPECT_TRUE(panel.updateDesc()->isUpgradeModeEntered());
        const std::vector<SdkCall> writes = sets();
        if (!c.opens) {
            EXPECT_TRUE(writes.empty());
            EXPECT_EQ(upgrades, 0);
            continue;
        }
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].arg, 0xF000000B);
        EXPECT_EQ(writes[0].bytes, std::vector<uint8_t>({0x10, 0x22, 0x33, 0x44, 0x55}));
        EXPECT_EQ(upgrades, 1);
        EXPECT_EQ(g_upgradeState.load(), 1);
        // Exactly one pause of 100 is expected between the write and the dialog.
        EXPECT_EQ(seams_.sleeps, std::vector<int>({100}));
        EXPECT_EQ(seams_.boxes.last(), "exec UpdateDesc");
        // The expected paths join the seam folder with doubled slashes, exactly as the panel
        // builds them.
        const QString folder = seams_.folder + "//Upgrade//";
        EXPECT_EQ(panel.updateDesc()->loaderPath(), c.loader.isEmpty() ? QString() : folder + c.loader);
        EXPECT_EQ(panel.updateDesc()->firmwarePath(), c.image.isEmpty() ? QString() : folder + c.image);
    }
}

TEST_F(PanelUpgradeTest, ASecondClickWarnsAndANoChangesNothing) {
    file("l_nor.bin");
    controlWidget& panel = build();
    seams_.answer = false;
    // A "no" answer to the confirmation leaves the mode unentered and writes nothing.
    press("pushButton_upgrade");
    EXPECT_FALSE(panel.updateDesc()->isUpgradeModeEntered());
    EXPECT_TRUE(sets().empty());
    seams_.answer = true;
    press("pushButton_upgrade");
    // Clearing here leaves only the boxes of the third click to compare: once the mode is entered,
    // a further click shows just the warning.
    seams_.boxes.clear();
    press("pushButton_upgrade");
    EXPECT_EQ(seams_.boxes,
              QStringList({"information Warning|The current device can not enter into upgraded mode. Please "
                           "reconnect the camera and reopen MorvexRArez, then try again."}));
}

}  // namespace
