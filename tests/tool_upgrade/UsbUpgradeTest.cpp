// The USB road: the dialog and its worker over the built library and its emulated device.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QLabel>
#include <QProgressBar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "RkUpgradeLibrary.h"
#include "ToolState.h"
#include "UpdateDesc.h"
#include "UpgradeTestSupport.h"
#include "Worker.h"
#include "support/TempDir.h"
#include "ui_UpdateDesc.h"

namespace fs = std::filesystem;

namespace {

// Returns an empty string when the file cannot be opened, e.g. when no journal was written.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each 512-byte sector gets distinct bytes: byte 0 is 0 and byte 512 is (3584 + 1) & 0xFF = 1. A
// misplaced or repeated sector therefore changes the flash image.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 512) & 0xFF);
    return bytes;
}

class UsbUpgradeTest : public ::testing::Test {
protected:
    // The built library is copied under the name the dialog loads from app/Upgrade.
    // RKUPGRADE_EMULATOR_DIR points the emulated device at emu_, whose control.txt the tests
    // rewrite. g_upgradeState starts at 1, the value a failure must leave unchanged.
    void SetUp() override {
        qtApp();
        emu_ = fs::path(dir_.path()) / "emu";
        app_ = fs::path(dir_.path()) / "app";
        fs::create_directories(emu_);
        fs::create_directories(app_ / "Upgrade");
        fs::copy_file(RKUPGRADE_LIBRARY, app_ / "Upgrade" / "RKUpgrade.dll");
        setenv("RKUPGRADE_EMULATOR_DIR", emu_.c_str(), 1);
        loader_ = fs::path(dir_.path()) / "loader_nor.bin";
        writeAll(loader_, "loader");
        control("devices=1\n");
        g_upgradeState = 1;
    }
    // Only the emulator variable is cleared; the temporary folder goes away with dir_.
    void TearDown() override { unsetenv("RKUPGRADE_EMULATOR_DIR"); }

    // Replaces the whole control file, so a case's text never mixes with an earlier one.
    void control(const std::string& text) { writeAll(emu_ / "control.txt", text); }

    // worker() is null when the library did not load, which is why it is checked. The no-op sleep
    // removes the worker's waits so runs finish quickly.
    std::unique_ptr<UpdateDesc> dialog() {
        auto d = std::make_unique<UpdateDesc>(nullptr, QString::fromStdString(app_.string()), &prompts_);
        if (d->worker()) d->worker()->setSleep([](int) {});
        return d;
    }

    struct Run {
        bool finished = false;
        bool status = false;
        std::vector<int> progress;
        QStringList statuses;
    };

    // The connections are tied to the local context object. They drop when this function returns,
    // so a later signal cannot write into a Run that no longer exists.
    Run upgrade(UpdateDesc& d, const fs::path& image) {
        Run run;
        QObject context;
        QObject::connect(d.worker(), &Worker::sigProgress, &context,
                         [&](int v) { run.progress.push_back(v); });
        QObject::connect(d.worker(), &Worker::sigStatus, &context, [&](QString s) { run.statuses << s; });
        QObject::connect(d.worker(), &Worker::sigWorkFinish, &context, [&](bool s) {
            run.status = s;
            run.finished = true;
        });
        d.setFlashType("nor");
        d.setLoaderPath(QString::fromStdString(loader_.string()));
        d.setFirmwarePath(QString::fromStdString(image.string()));
        d.slotBNUpdate_Clicked();
        // EXPECT rather than ASSERT, so a run that never finishes still returns what it recorded.
        EXPECT_TRUE(processUntil([&] { return run.finished; }));
        return run;
    }

    TempDir dir_;
    fs::path emu_, app_, loader_;
    RecordingPrompts prompts_;
};

// Percent is computed on whole KiB. For example, 16484 bytes count as 16 KiB, so position 16384
// already gives 100, and 16384 of 49152 gives 16 of 48, which is 33. Images under 1 KiB, such as
// 500 or 1023 bytes, still reach 100, and a zero size gives 0.
TEST(UpgradePercent, WholeKiBAndSmallImages) {
    struct Case {
        int64_t position, size;
        int percent;
    } cases[] = {
        {16384, 20480, 80}, {20480, 20480, 100}, {16384, 49152, 33}, {32768, 49152, 66}, {49252, 49252, 100},
        {500, 500, 100},    {0, 500, 0},         {0, 0, 0},          {1023, 1023, 100},  {16384, 16484, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upgradePercent(c.position, c.size), c.percent) << c.position << "/" << c.size;
}

// The image is written in 16 KiB chunks, so 48k gives 33, 66 and 100. The extra 100 bytes of
// "48k+100" add no further value to the expected list.
TEST_F(UsbUpgradeTest, ImageSizesGiveTheFlashAndTheResult) {
    struct Case {
        const char* name;
        long long size;  // -1: no file
        bool success;
        std::vector<int> progress;
    } cases[] = {
        {"16k", 16384, true, {100}},
        {"48k", 3 * 16384, true, {33, 66, 100}},
        {"48k+100", 3 * 16384 + 100, true, {33, 66, 100}},
        {"20k", 20480, true, {80, 100}},
        {"500", 500, true, {100}},
        {"empty", 0, false, {}},
        {"missing", -1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(emu_ / "flash0.bin");
        fs::remove(emu_ / "journal.txt");
        g_upgradeState = 1;
        const fs::path image = fs::path(dir_.path()) / (std::string("fw_nor_") + c.name + ".img");
        const std::string bytes = c.size >= 0 ? pattern(static_cast<std::size_t>(c.size)) : std::string();
        if (c.size >= 0) writeAll(image, bytes);

        auto d = dialog();
        Run run = upgrade(*d, image);
        EXPECT_EQ(run.status, c.success);
        EXPECT_EQ(run.progress, c.progress);
        const std::string journal = readAll(emu_ / "journal.txt");
        if (c.success) {
            std::string expected = bytes;
            // The flash holds the image padded with zeros to a 512-byte multiple, e.g. 500 bytes
            // become 512 and 49252 become 49664.
            expected.resize((bytes.size() + 511) / 512 * 512, '\0');
            EXPECT_TRUE(readAll(emu_ / "flash0.bin") == expected);
            EXPECT_EQ(run.statuses.last(), "upgrade success!");
            EXPECT_EQ(d->form()->label->text(), "Success, restart is under way, please wait a moment.");
            EXPECT_NE(journal.find("reset"), std::string::npos);
            EXPECT_EQ(g_upgradeState.load(), 2);
            EXPECT_FALSE(d->isUpgrading());
            EXPECT_FALSE(d->isUpgradeModeEntered());
        } else {
            // Nothing to write is a failure, and the device is not restarted as if it had worked.
            EXPECT_EQ(run.statuses.last(), "Download firmware failed!");
            EXPECT_EQ(journal.find("reset"), std::string::npos);
            EXPECT_EQ(g_upgradeState.load(), 1);
        }
    }
}

// 2 * 16384 + 100 bytes: two 32-sector chunks, then the last 100 bytes as one sector at sector 64
// (32768 / 512), zero-filled to 512 bytes.
TEST_F(UsbUpgradeTest, TheLastChunkOfAnOddImageIsOneSectorWithAZeroTail) {
    const fs::path image = fs::path(dir_.path()) / "fw_nor.img";
    writeAll(image, pattern(2 * 16384 + 100));
    auto d = dialog();
    ASSERT_TRUE(upgrade(*d, image).status);
    const std::string journal = readAll(emu_ / "journal.txt");
    EXPECT_NE(journal.find("write 0 0 32\nwrite 0 32 32\nwrite 0 64 1\n"), std::string::npos) << journal;
}

TEST_F(UsbUpgradeTest, TheFirstDeviceInUpgradeModeIsTaken) {
    // Device 0 is not in upgrade mode, while devices 1 and 2 are. Only device 1, the first that
    // is, may be booted and flashed.
    control("devices=0 1 1\n");
    const fs::path image = fs::path(dir_.path()) / "fw_nor.img";
    writeAll(image, pattern(40000));
    auto d = dialog();
    ASSERT_TRUE(upgrade(*d, image).status);
    EXPECT_NE(readAll(emu_ / "journal.txt").find("boot 1 "), std::string::npos);
    EXPECT_TRUE(fs::exists(emu_ / "flash1.bin"));
    EXPECT_FALSE(fs::exists(emu_ / "flash0.bin"));
    EXPECT_FALSE(fs::exists(emu_ / "flash2.bin"));
}

// One dialog is reused for every case. After each failure the upgrading and upgrade-mode flags
// stay set, the button is enabled again and g_upgradeState stays 1.
TEST_F(UsbUpgradeTest, EachDeviceFailureShowsItsTextAndKeepsTheFlags) {
    struct Case {
        const char* control;
        const char* status;
    } cases[] = {
        {"", "No found device!"},
        {"devices=0 2\n", "No found device to upgrade!"},
        {"devices=1\nfail=boot\n", "Download Boot failed!"},
        {"devices=1\nfail=write\n", "Download firmware failed!"},
        {"devices=1\nfail=read\n", "Download firmware failed!"},
        {"devices=1\nfail=readback\n", "Download firmware failed!"},
    };
    const fs::path image = fs::path(dir_.path()) / "fw_nor.img";
    writeAll(image, pattern(100000));
    auto d = dialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        control(c.control);
        g_upgradeState = 1;
        Run run = upgrade(*d, image);
        EXPECT_FALSE(run.status);
        EXPECT_EQ(run.statuses.last(), c.status);
        EXPECT_EQ(d->form()->label->text(), "Failed, please make sure installed the driver and try again.");
        EXPECT_TRUE(d->isUpgrading());
        EXPECT_TRUE(d->isUpgradeModeEntered());
        EXPECT_TRUE(d->form()->BNUpdate->isEnabled());
        EXPECT_EQ(g_upgradeState.load(), 1);
    }
}

TEST_F(UsbUpgradeTest, TheUpdateClickRefusesBadInput) {
    // Checks run in order: empty firmware, empty loader, then the flash type must appear in both
    // names. The uppercase case shows the match is case-sensitive. Each click shows exactly one
    // warning and starts nothing.
    struct Case {
        QString image, loader, flashType, warning;
    } cases[] = {
        {"", "loader_nor.bin", "nor", "Warning|Firmware is empty!"},
        {"fw_nor.img", "", "nor", "Warning|Loader is empty!"},
        {"fw_nand.img", "loader_nor.bin", "nor", "Warning|Please check file!"},
        {"fw_nor.img", "loader_nand.bin", "nor", "Warning|Please check file!"},
        {"fw_NOR.img", "loader_NOR.bin", "nor", "Warning|Please check file!"},
    };
    auto d = dialog();
    for (const Case& c : cases) {
        prompts_.boxes.clear();
        d->setFlashType(c.flashType);
        d->setFirmwarePath(c.image);
        d->setLoaderPath(c.loader);
        d->slotBNUpdate_Clicked();
        EXPECT_EQ(prompts_.boxes, QStringList{c.warning});
        EXPECT_FALSE(d->isUpgrading());
    }
}

TEST_F(UsbUpgradeTest, WithoutTheLibraryTheClickSaysTheLoaderDidNotInitialise) {
    // Without the library file the dialog still builds a library object but no worker. The click
    // then warns instead of starting, and the Log folder is created anyway.
    fs::remove(app_ / "Upgrade" / "RKUpgrade.dll");
    auto d = dialog();
    ASSERT_NE(d->library(), nullptr);
    EXPECT_EQ(d->worker(), nullptr);
    d->setFlashType("nor");
    d->setFirmwarePath("fw_nor.img");
    d->setLoaderPath("loader_nor.bin");
    d->slotBNUpdate_Clicked();
    EXPECT_EQ(prompts_.boxes, QStringList{"Warning|Loader did not initialize!"});
    EXPECT_TRUE(fs::is_directory(app_ / "Upgrade" / "Log"));
}

TEST_F(UsbUpgradeTest, ALibraryWithoutEveryEntryPointIsNotKept) {
    bool loaded = true;
    // The constructor reports through its bool argument. A missing file and a real library lacking
    // the entry points (libm) both give false; only the copied library gives true.
    RkUpgradeLibrary missing(QString::fromStdString((app_ / "Upgrade" / "none.dll").string()), loaded);
    EXPECT_FALSE(loaded);
    RkUpgradeLibrary notOurs("libm.so.6", loaded);
    EXPECT_FALSE(loaded);
    RkUpgradeLibrary ours(QString::fromStdString((app_ / "Upgrade" / "RKUpgrade.dll").string()), loaded);
    EXPECT_TRUE(loaded);
    EXPECT_NE(ours.RK_UnlockDeviceW, nullptr);
}

TEST_F(UsbUpgradeTest, ClosingDuringAnUpgradeAsksFirst) {
    auto d = dialog();
    // Closing while no upgrade is marked asks nothing and hides the dialog.
    d->show();
    d->close();
    EXPECT_TRUE(prompts_.boxes.isEmpty());
    EXPECT_FALSE(d->isVisible());

    control("devices=1\nfail=write\n");
    const fs::path image = fs::path(dir_.path()) / "fw_nor.img";
    writeAll(image, pattern(1000));
    // The failed write leaves the dialog marked upgrading, so each later close asks first. A false
    // answer keeps the dialog open.
    upgrade(*d, image);  // failed: still marked upgrading
    d->show();
    prompts_.answer = false;
    d->close();
    EXPECT_TRUE(d->isVisible());
    prompts_.answer = true;
    d->close();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(prompts_.boxes.count("Exit|Upgrading, Confirm the exit?"), 2);
}

TEST_F(UsbUpgradeTest, DestroyingTheDialogDuringAnUpgradeStopsTheWorkerFirst) {
    const fs::path image = fs::path(dir_.path()) / "fw_nor.img";
    // 8 MiB is 512 chunks of 16 KiB, long enough that the reset below lands in the middle of the
    // writes.
    writeAll(image, pattern(8 * 1024 * 1024));
    auto d = dialog();
    bool started = false;
    QObject context;
    QObject::connect(d->worker(), &Worker::sigProgress, &context, [&](int) { started = true; });
    d->setFlashType("nor");
    d->setLoaderPath(QString::fromStdString(loader_.string()));
    d->setFirmwarePath(QString::fromStdString(image.string()));
    d->slotBNUpdate_Clicked();
    ASSERT_TRUE(processUntil([&] { return started; }));
    d.reset();  // the worker is mid-write inside the library; it must leave before the library goes
    // It stopped between chunks: part of the image is on the flash, and the device was not restarted.
    const std::string journal = readAll(emu_ / "journal.txt");
    EXPECT_NE(journal.find("write 0 0 32\n"), std::string::npos);
    EXPECT_EQ(journal.find("reset"), std::string::npos);
    EXPECT_LT(fs::file_size(emu_ / "flash0.bin"), fs::file_size(image));
}

// Read-back begins at sector 64, i.e. byte 32768. For example, 32769 bytes give one sector read at
// 64, and 49252 bytes give 32 sectors at 64 plus one at 96. Images of 32 KiB or less read nothing
// back.
TEST_F(UsbUpgradeTest, TheReadBackCheckStartsAtByte32768) {
    struct Case {
        long long size;
        const char* reads;  // the read-back part of the journal
    } cases[] = {
        {1000, ""},
        {16384, ""},
        {32768, ""},  // 32 KiB or less: nothing to check
        {32769, "read 0 64 1\n"},
        {3 * 16384 + 100, "read 0 64 32\nread 0 96 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        fs::remove(emu_ / "flash0.bin");
        fs::remove(emu_ / "journal.txt");
        const fs::path image = fs::path(dir_.path()) / "fw_nor.img";
        writeAll(image, pattern(static_cast<std::size_t>(c.size)));
        auto d = dialog();
        ASSERT_TRUE(upgrade(*d, image).status);
        const std::string journal = readAll(emu_ / "journal.txt");
        std::string reads;
        std::istringstream lines(journal);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("read ", 0) == 0) reads += line + "\n";
        EXPECT_EQ(reads, c.reads) << journal;
    }
}

// Without RKUPGRADE_EMULATOR_DIR the emulated device lives in a folder of this user only; a folder
// or file someone else put in its place is not used.
TEST_F(UsbUpgradeTest, TheDefaultEmulatorFolderIsPrivateAndLinksAreNotFollowed) {
    const fs::path runtime = fs::path(dir_.path()) / "runtime";
    const fs::path elsewhere = fs::path(dir_.path()) / "elsewhere";
    // The default folder is named after the user id under XDG_RUNTIME_DIR, which the test points
    // at its own runtime folder.
    const fs::path folder = runtime / ("rkupgrade-emulator-" + std::to_string(::getuid()));
    const fs::path image = fs::path(dir_.path()) / "fw_nor.img";
    writeAll(image, pattern(1000));
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = savedRuntime ? savedRuntime : "";
    unsetenv("RKUPGRADE_EMULATOR_DIR");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    // FolderIsALink makes the folder a symlink to elsewhere. FolderIsShared creates it with all
    // permissions. FlashIsALink keeps a private folder but makes flash0.bin a symlink into
    // elsewhere.
    enum Plant { Nothing, FolderIsALink, FolderIsShared, FlashIsALink };
    struct Case {
        Plant plant;
        bool success;
        const char* status;
    } cases[] = {
        {Nothing, true, "upgrade success!"},
        {FolderIsALink, false, "No found device!"},
        {FolderIsShared, false, "No found device!"},
        {FlashIsALink, false, "Download firmware failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plant);
        fs::remove_all(runtime);
        fs::remove_all(elsewhere);
        fs::create_directories(runtime);
        fs::create_directories(elsewhere);
        writeAll(elsewhere / "control.txt", "devices=1\n");
        if (c.plant == FolderIsALink) fs::create_directory_symlink(elsewhere, folder);
        if (c.plant == FolderIsShared) {
            fs::create_directory(folder);
            fs::permissions(folder, fs::perms::all);
            writeAll(folder / "control.txt", "devices=1\n");
        }
        if (c.plant == Nothing || c.plant == FlashIsALink) {
            fs::create_directory(folder);
            fs::permissions(folder, fs::perms::owner_all);
            writeAll(folder / "control.txt", "devices=1\n");
        }
        if (c.plant == FlashIsALink) fs::create_symlink(elsewhere / "flash0.bin", folder / "flash0.bin");

        auto d = dialog();
        Run run = upgrade(*d, image);
        EXPECT_EQ(run.status, c.success);
        EXPECT_EQ(run.statuses.last(), c.status);
        // In every case nothing may be written through a link into elsewhere.
        EXPECT_FALSE(fs::exists(elsewhere / "flash0.bin"));
        EXPECT_FALSE(fs::exists(elsewhere / "journal.txt"));
        if (c.success) {
            // 1000 bytes padded to whole 512-byte sectors give 1024.
            EXPECT_EQ(readAll(folder / "flash0.bin").size(), 1024u);
        }
    }
    // The caller's XDG_RUNTIME_DIR is put back, or removed if it was not set before.
    if (savedRuntime)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
