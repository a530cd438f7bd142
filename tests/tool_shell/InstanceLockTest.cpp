// The single-instance marker's file in a folder every user shares: what it takes, what it refuses
// (whatever another user planted under its name), and that a copy holding it keeps others out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <functional>
#include <string>

#include "SingleApplication.h"
#include "support/TempDir.h"

namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    std::string lockPath() const { return dir_.path() + "/MorvexRArez-Key.lock"; }
    QString dir() const { return QString::fromStdString(dir_.path()); }
    TempDir dir_;
};

TEST_F(InstanceLockTest, LivesInTmpUnlessTheEnvironmentSaysOtherwise) {
    const QByteArray saved = qgetenv("MORVEX_INSTANCE_DIR");
    qunsetenv("MORVEX_INSTANCE_DIR");
    EXPECT_EQ(instanceLockDir(), "/tmp");
    qputenv("MORVEX_INSTANCE_DIR", "/some/where");
    EXPECT_EQ(instanceLockDir(), "/some/where");
    if (saved.isNull())
        qunsetenv("MORVEX_INSTANCE_DIR");
    else
        qputenv("MORVEX_INSTANCE_DIR", saved);
    EXPECT_EQ(InstanceLock("/tmp", SingleApplication::kInstanceKey).path(),
              "/tmp/MorvexRArez-SharedMemoryForOnlyOneInstance.lock");
}

// Created readable by every user whatever the umask, so the next user's copy can open and lock it.
TEST_F(InstanceLockTest, OneHolderAtATimeAndTheFileStaysOpenToEveryUser) {
    const mode_t savedMask = ::umask(077);
    InstanceLock first(dir(), "Key");
    ASSERT_EQ(first.take(), InstanceLock::Taken) << first.error().toStdString();
    ::umask(savedMask);
    struct stat st;
    ASSERT_EQ(::stat(lockPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(first.take(), InstanceLock::Taken);  // the holder asking again

    InstanceLock second(dir(), "Key");
    EXPECT_EQ(second.take(), InstanceLock::HeldElsewhere);
    first.release();
    EXPECT_EQ(second.take(), InstanceLock::Taken);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(lockPath())));
}

// Another user can plant anything under the name in a shared folder: the lock never follows a link,
// never blocks on a FIFO, never locks a file with other names, and refuses instead.
TEST_F(InstanceLockTest, RefusesWhatIsNotAPlainFileOfItsOwn) {
    struct Case {
        const char* what;
        std::function<void(const std::string& lock, const std::string& other)> plant;
    } cases[] = {
        {"a link to a file",
         [](const std::string& lock, const std::string& other) {
             QFile file(QString::fromStdString(other));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("keep");
             file.close();
             ASSERT_EQ(::symlink(other.c_str(), lock.c_str()), 0);
         }},
        {"a dangling link",
         [](const std::string& lock, const std::string& other) {
             ASSERT_EQ(::symlink(other.c_str(), lock.c_str()), 0);
         }},
        {"a FIFO",
         [](const std::string& lock, const std::string&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0); }},
        {"a folder",
         [](const std::string& lock, const std::string&) { ASSERT_EQ(::mkdir(lock.c_str(), 0777), 0); }},
        {"a second name of another file",
         [](const std::string& lock, const std::string& other) {
             QFile file(QString::fromStdString(other));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             ASSERT_EQ(::link(other.c_str(), lock.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string lock = dir.path() + "/MorvexRArez-Key.lock", other = dir.path() + "/other";
        c.plant(lock, other);
        const bool hadOther = QFile::exists(QString::fromStdString(other));
        InstanceLock marker(QString::fromStdString(dir.path()), "Key");
        EXPECT_EQ(marker.take(), InstanceLock::Unusable);
        EXPECT_FALSE(marker.error().isEmpty());
        EXPECT_FALSE(marker.held());
        EXPECT_EQ(QFile::exists(QString::fromStdString(other)), hadOther);
        if (hadOther) {
            EXPECT_LE(QFile(QString::fromStdString(other)).size(), 4);
        }
    }
}

TEST_F(InstanceLockTest, AFolderThatIsNotThereIsRefused) {
    InstanceLock marker(dir() + "/missing", "Key");
    EXPECT_EQ(marker.take(), InstanceLock::Unusable);
    EXPECT_FALSE(marker.error().isEmpty());
}

// Whatever another user put under the shared name, the user's own marker stands in: copies of this
// user still keep each other out, and a copy holding the shared marker still keeps everyone out.
struct MarkerFolders {
    QString shared() const { return QString::fromStdString(shared_.path()); }
    QString runtime() const { return QString::fromStdString(runtime_.path()); }
    QString sharedLock() const { return shared() + "/MorvexRArez-Key.lock"; }
    QString runtimeLock() const { return runtime() + "/MorvexRArez-Key.lock"; }
    QString besideLock() const {
        return shared() + "/MorvexRArez-Key-" + QString::number(::geteuid()) + ".lock";
    }
    InstanceMarker marker(bool withRuntime = true) const {
        return InstanceMarker(shared(), "Key", withRuntime ? runtime() : QString(), ::geteuid());
    }
    TempDir shared_;
    TempDir runtime_;
};

// Nobody can lock these, whoever planted them.
void plantUnusable(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

TEST(InstanceMarkerTest, TheSharedMarkerIsTakenWhenItCanBe) {
    MarkerFolders folders;
    InstanceMarker first = folders.marker();
    EXPECT_EQ(first.take(), InstanceLock::Taken);
    EXPECT_EQ(first.path(), folders.sharedLock());
    EXPECT_TRUE(first.notes().isEmpty());
    EXPECT_FALSE(QFile::exists(folders.runtimeLock()));

    // Another copy holds it: refused, although a marker of the user's own would be free.
    InstanceMarker second = folders.marker();
    EXPECT_EQ(second.take(), InstanceLock::HeldElsewhere);
    EXPECT_TRUE(second.path().isEmpty());
    EXPECT_FALSE(QFile::exists(folders.runtimeLock()));
}

TEST(InstanceMarkerTest, AnUnusableSharedMarkerGivesWayToTheUsersOwn) {
    for (const bool withRuntime : {true, false}) {
        SCOPED_TRACE(withRuntime ? "with a runtime folder" : "without a runtime folder");
        MarkerFolders folders;
        plantUnusable(folders.sharedLock());
        const QString own = withRuntime ? folders.runtimeLock() : folders.besideLock();
        InstanceMarker first = folders.marker(withRuntime);
        ASSERT_EQ(first.take(), InstanceLock::Taken) << first.notes().join("; ").toStdString();
        EXPECT_EQ(first.path(), own);
        EXPECT_EQ(first.notes(),
                  QStringList({folders.sharedLock() + " cannot be used: not a regular file of its own",
                               "the marker is " + own}));
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);  // the user's alone

        InstanceMarker second = folders.marker(withRuntime);
        EXPECT_EQ(second.take(), InstanceLock::HeldElsewhere);
        first.release();
        EXPECT_EQ(second.take(), InstanceLock::Taken);
    }
}

// The user's own file beside the shared one: another user could lock a file of theirs under that
// name at will, so it is not taken; nor is anything but a plain file.
TEST(InstanceMarkerTest, TheUsersOwnMarkerMustBeTheirs) {
    MarkerFolders folders;
    plantUnusable(folders.sharedLock());
    if (::geteuid() == 0) {
        QFile file(folders.besideLock());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_EQ(::chown(QFile::encodeName(folders.besideLock()).constData(), 65534, 65534), 0);
        InstanceLock other(folders.besideLock(), InstanceLock::Users::OnlyMe);
        EXPECT_EQ(other.take(), InstanceLock::Unusable);
        EXPECT_EQ(other.error(), "owned by another user");
        ASSERT_TRUE(QFile::remove(folders.besideLock()));
    }
    plantUnusable(folders.besideLock());
    InstanceMarker marker = folders.marker(false);
    EXPECT_EQ(marker.take(), InstanceLock::Unusable);
    EXPECT_TRUE(marker.path().isEmpty());
    ASSERT_EQ(marker.notes().size(), 3);
    EXPECT_TRUE(marker.notes()[1].startsWith(folders.besideLock() + " cannot be used: "));
    EXPECT_EQ(marker.notes()[2], "no marker can be used: the tool starts without one");
}

}  // namespace
