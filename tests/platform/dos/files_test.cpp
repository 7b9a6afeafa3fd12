/*
 * Checks the DOS file calls against a real host folder that serves as drive C:. The tests act
 * through Dos calls with drive paths and compare with the fixture's Read, Write and Exists, which
 * take host names as they are spelled; this shows what really happened to names, bytes and
 * attributes. Handles, the drive map, device providers and injected failures are state of the dos
 * layer, so many steps depend on the ones before them.
 */
#include "fixture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/xattr.h>
#include <vector>

namespace {

using Files = DosFixture;

// These two differ only for a missing file: the first refuses, the second creates it. Neither
// touches the content of an existing one.
constexpr ULONG kOpenExisting = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
constexpr ULONG kCreateOrOpen = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW;

// Pairs each errno with its OS/2 code. Two of them may share one, as a full disk and a used-up
// quota do, and a number without a mapping of its own, such as 9999, becomes ERROR_GEN_FAILURE.
TEST(Errors, ErrnoMapsToOs2ReturnCodes)
{
    struct Case {
        int err;
        APIRET rc;
    } cases[] = {
        {0, NO_ERROR}, {ENOENT, ERROR_FILE_NOT_FOUND}, {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {EACCES, ERROR_ACCESS_DENIED}, {EBADF, ERROR_INVALID_HANDLE},
        {EEXIST, ERROR_FILE_EXISTS}, {ENOSPC, ERROR_DISK_FULL}, {EDQUOT, ERROR_DISK_FULL},
        {EINVAL, ERROR_INVALID_PARAMETER}, {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EBUSY, ERROR_SHARING_VIOLATION}, {EROFS, ERROR_WRITE_PROTECT}, {EXDEV, ERROR_NOT_SAME_DEVICE},
        {ENODEV, ERROR_NOT_READY}, {9999, ERROR_GEN_FAILURE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(dos::ApiretFromErrno(c.err), c.rc);
    }
}

// One file goes through its whole life here, so each step relies on what the last one left on
// disk.
TEST_F(Files, OpenActionsReadWriteSeekAndStaleHandles)
{
    APIRET rc;
    // A refused open action gives ERROR_OPEN_FAILED, not a file-not-found code. The same code
    // comes back below when the file exists but must not.
    Open("C:\\NEW.DAT", kOpenExisting, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &rc);
    EXPECT_EQ(rc, (APIRET)ERROR_OPEN_FAILED);

    HFILE hf = 0;
    ULONG action = 0;
    ASSERT_EQ(DosOpen("C:\\New.Dat", &hf, &action, 0, FILE_NORMAL, kCreateOrOpen,
                      OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYWRITE, nullptr),
              (APIRET)NO_ERROR);
    EXPECT_EQ(action, (ULONG)FILE_CREATED);
    EXPECT_NE(hf, 0u);
    ULONG cb = 0, pos = 0;
    ASSERT_EQ(DosWrite(hf, "0123456789", 10, &cb), (APIRET)NO_ERROR);
    EXPECT_EQ(cb, 10u);
    // Four back from the end of ten bytes is position 6.
    ASSERT_EQ(DosSetFilePtr(hf, -4, FILE_END, &pos), (APIRET)NO_ERROR);
    EXPECT_EQ(pos, 6u);
    char buf[16] = {};
    // Sixteen bytes are asked for and four are left. A short read is a success, and only cb tells
    // how much arrived.
    ASSERT_EQ(DosRead(hf, buf, sizeof buf, &cb), (APIRET)NO_ERROR);
    EXPECT_EQ(std::string(buf, cb), "6789");
    // One before the beginning would be position -1, which is refused.
    EXPECT_EQ(DosSetFilePtr(hf, -1, FILE_BEGIN, &pos), (APIRET)ERROR_NEGATIVE_SEEK);
    FILESTATUS3 fs;
    ASSERT_EQ(DosQueryFileInfo(hf, FIL_STANDARD, &fs, sizeof fs), (APIRET)NO_ERROR);
    EXPECT_EQ(fs.cbFile, 10u);
    EXPECT_EQ(fs.attrFile, (ULONG)FILE_NORMAL);
    // The year field counts from 1980, and 1980 + 45 is 2025.
    EXPECT_GE(fs.fdateLastWrite.year, 45);  // 2025 or later
    ASSERT_EQ(DosClose(hf), (APIRET)NO_ERROR);
    // The number of a closed handle must not reach any file, neither for reading nor for a second
    // close.
    EXPECT_EQ(DosRead(hf, buf, 1, &cb), (APIRET)ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosClose(hf), (APIRET)ERROR_INVALID_HANDLE);

    Open("C:\\NEW.DAT", OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
         OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, &rc);
    EXPECT_EQ(rc, (APIRET)ERROR_OPEN_FAILED);
    hf = 0;
    // Opens the file under a third spelling of its name and empties it; the action reports a
    // truncation, not a creation.
    ASSERT_EQ(DosOpen("c:\\new.dat", &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_REPLACE_IF_EXISTS,
                      OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, nullptr),
              (APIRET)NO_ERROR);
    EXPECT_EQ(action, (ULONG)FILE_TRUNCATED);
    // The handle was opened for writing only.
    EXPECT_EQ(DosRead(hf, buf, 1, &cb), (APIRET)ERROR_ACCESS_DENIED);
    DosClose(hf);
    // The file keeps the spelling it was created with, so the host sees New.Dat and no second
    // file.
    EXPECT_EQ(Read("New.Dat"), "");
    EXPECT_FALSE(Exists("new.dat"));  // found in any case, never duplicated
}

// Sharing is checked in both directions: the first handle's share mode must allow the new access,
// and the new share mode must tolerate the access already held. In the fourth case the first open
// denies nothing, but it can write, and the second open denies writing, so the second is refused.
TEST_F(Files, ShareModesAreEnforcedBetweenHandles)
{
    struct Case {
        ULONG first, second;
        APIRET rc;
    } cases[] = {
        {OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE,
         ERROR_SHARING_VIOLATION},
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, NO_ERROR},
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE,
         ERROR_SHARING_VIOLATION},
        {OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE,
         ERROR_SHARING_VIOLATION},
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREAD,
         ERROR_SHARING_VIOLATION},
        {OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREAD, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, NO_ERROR},
    };
    Write("SHARED.DAT", "keep");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second);
        APIRET rc1, rc2;
        HFILE a = Open("C:\\SHARED.DAT", kOpenExisting, c.first, &rc1);
        ASSERT_EQ(rc1, (APIRET)NO_ERROR);
        // The other spelling shows that sharing is kept by file and not by the text of the path.
        HFILE b = Open("C:\\shared.dat", kOpenExisting, c.second, &rc2);
        EXPECT_EQ(rc2, c.rc);
        if (rc2 == NO_ERROR)
            DosClose(b);
        // Both handles must be gone before the next case, or their share modes would disturb it.
        EXPECT_EQ(DosClose(a), (APIRET)NO_ERROR);
    }
    // A refused replace must not truncate the file.
    APIRET rc;
    // This handle denies writing, so the replace below has to fail.
    HFILE a = Open("C:\\SHARED.DAT", kOpenExisting, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, &rc);
    Open("C:\\SHARED.DAT", OPEN_ACTION_REPLACE_IF_EXISTS, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, &rc);
    EXPECT_EQ(rc, (APIRET)ERROR_SHARING_VIOLATION);
    DosClose(a);
    EXPECT_EQ(Read("SHARED.DAT"), "keep");
    // Even a handle that denies nothing keeps the file from being deleted.
    a = Open("C:\\SHARED.DAT", kOpenExisting, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &rc);
    EXPECT_EQ(DosDelete("C:\\SHARED.DAT"), (APIRET)ERROR_SHARING_VIOLATION);
    DosClose(a);
    EXPECT_EQ(DosDelete("C:\\SHARED.DAT"), (APIRET)NO_ERROR);
    EXPECT_EQ(DosDelete("C:\\SHARED.DAT"), (APIRET)ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, DevFullThroughADriveIsARealDiskFull)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Maps the host's /dev as drive F:, so that F:\FULL finds /dev/full. Linux fails each write to
    // that device with ENOSPC, a true disk-full error without filling a disk.
    dos::test::SetDriveMap({{'C', root}, {'F', "/dev"}}, 'C');
    APIRET rc;
    HFILE hf = Open("F:\\FULL", kOpenExisting, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, &rc);
    ASSERT_EQ(rc, (APIRET)NO_ERROR);
    // Starts at 99 to show that a failed write sets the count to 0.
    ULONG cb = 99;
    EXPECT_EQ(DosWrite(hf, "x", 1, &cb), (APIRET)ERROR_DISK_FULL);
    EXPECT_EQ(cb, 0u);
    DosClose(hf);
    FILE *f = dos::DosFOpen("F:\\full", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("log line\n", f);
    // fputs only fills the stdio buffer, so the error comes out when the buffer is flushed.
    EXPECT_NE(std::fflush(f), 0);
    EXPECT_EQ(errno, ENOSPC);
    std::fclose(f);
}

// A device that reads as "DEV", at most three bytes a call, and accepts all that is written. It
// counts its closes in an int of the caller, which must outlive it.
class FakeDevice : public dos::Device {
public:
    explicit FakeDevice(int *closes) : closes_(closes) {}
    APIRET Read(void *buffer, ULONG cb, ULONG *got) override
    {
        *got = std::min<ULONG>(cb, 3);
        std::memcpy(buffer, "DEV", *got);
        return NO_ERROR;
    }
    APIRET Write(const void *, ULONG cb, ULONG *put) override
    {
        *put = cb;
        return NO_ERROR;
    }
    APIRET Close() override
    {
        ++*closes_;
        return NO_ERROR;
    }

private:
    int *closes_;
};

TEST_F(Files, BareDeviceNamesGoToTheProvidersFirst)
{
    int closes = 0;
    std::vector<std::string> asked;
    dos::AddDeviceProvider([&](const std::string &name, APIRET *rc) -> std::unique_ptr<dos::Device> {
        // Records each question, which shows later which names reached the provider and in what
        // form.
        asked.push_back(name);
        if (name == "HPDEMO")
            return std::make_unique<FakeDevice>(&closes);
        // Null with a code in rc means the device is known but refuses, and the open returns that
        // code. Null with rc untouched passes the name on to the file system.
        if (name == "BUSYSCAN")
            *rc = 99;
        return nullptr;
    });
    // A file with the device's name tells the two routes apart: three bytes of it read "FIL",
    // three from the device "DEV".
    Write("HPDEMO", "FILE");
    const ULONG mode = OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE;
    struct Case {
        const char *name;
        APIRET rc;
        const char *reads;
    } cases[] = {
        {"HPDEMO", NO_ERROR, "DEV"},
        {"hpdemo:", NO_ERROR, "DEV"},
        {"C:\\HPDEMO", NO_ERROR, "FIL"},
        {".\\HPDEMO", NO_ERROR, "FIL"},
        {"BUSYSCAN", 99, nullptr},
        {"HPSCAN", ERROR_OPEN_FAILED, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        APIRET rc;
        HFILE hf = Open(c.name, OPEN_ACTION_OPEN_IF_EXISTS, mode, &rc);
        EXPECT_EQ(rc, c.rc);
        // A refused open gives nothing to read or close.
        if (rc)
            continue;
        char buf[3];
        ULONG cb = 0;
        EXPECT_EQ(DosRead(hf, buf, 3, &cb), (APIRET)NO_ERROR);
        EXPECT_EQ(std::string(buf, cb), c.reads);
        EXPECT_EQ(DosClose(hf), (APIRET)NO_ERROR);
    }
    // Only the first two cases opened the device, so it is closed twice.
    EXPECT_EQ(closes, 2);
    // Names arrive in capitals and without the colon. The two cases with a path are not in the
    // list, so they went straight to the file system.
    EXPECT_EQ(asked, (std::vector<std::string>{"HPDEMO", "HPDEMO", "BUSYSCAN", "HPSCAN"}));
}

// ".TYPE" as OS/2 writes it: EAT_MVMT, code page 0, one entry EAT_ASCII "Plain Text".
std::vector<BYTE> TypeValue(const std::string &text)
{
    std::vector<BYTE> v;
    // Writes the low byte first, the order OS/2 uses for words.
    auto word = [&v](USHORT w) {
        v.push_back((BYTE)(w & 0xFF));
        v.push_back((BYTE)(w >> 8));
    };
    // Five words make a header of 10 bytes. With the 10 letters of "Plain Text" the value has 20.
    word(EAT_MVMT), word(0), word(1), word(EAT_ASCII), word((USHORT)text.size());
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

// Builds by hand a list with one attribute: 4 bytes for the total length, 8 for the fixed part of
// the entry, 6 for the name with its closing null, then the value. For "Plain Text" that is 4 + 8
// + 6 + 20 = 38 bytes.
APIRET SetTypeEa(const char *path, const std::vector<BYTE> &value)
{
    std::vector<BYTE> list(4 + 8 + 6 + value.size());
    ULONG cbList = (ULONG)list.size();
    std::memcpy(list.data(), &cbList, 4);
    // The name length sits behind the 4-byte offset of the next entry and the flag byte. It leaves
    // out the closing null.
    list[4 + 5] = 5;
    USHORT cbValue = (USHORT)value.size();
    std::memcpy(list.data() + 4 + 6, &cbValue, 2);
    std::memcpy(list.data() + 4 + 8, ".TYPE", 6);
    std::memcpy(list.data() + 4 + 8 + 6, value.data(), value.size());
    EAOP2 eaop{nullptr, (PFEA2LIST)list.data(), 0};
    // OS/2 uses the level FIL_QUERYEASIZE for setting attributes too, in spite of its name.
    return DosSetPathInfo(path, FIL_QUERYEASIZE, &eaop, sizeof eaop, 0);
}

// Reads ".TYPE" through an open handle with a 64-byte list, as the print
// engine does; returns the value bytes.
APIRET QueryTypeEa(HFILE hf, std::vector<BYTE> *value)
{
    BYTE gea[16] = {};
    // The request has 4 bytes of total length, 5 for the next offset and the name length, and 6
    // for the name with its null: 15 in all.
    ULONG cbGea = 4 + 5 + 6;
    std::memcpy(gea, &cbGea, 4);
    gea[8] = 5;
    std::memcpy(gea + 9, ".TYPE", 6);
    alignas(4) BYTE fea[64] = {};
    // On the way in, the first field tells the call how large the buffer is.
    ULONG cbFea = sizeof fea;
    std::memcpy(fea, &cbFea, 4);
    EAOP2 eaop{(PGEA2LIST)gea, (PFEA2LIST)fea, 0};
    APIRET rc = DosQueryFileInfo(hf, FIL_QUERYEASFROMLIST, &eaop, 64);
    if (rc)
        return rc;
    // Copied out with memcpy, as are the other numbers, so no read depends on how the bytes are
    // aligned.
    USHORT cbValue;
    std::memcpy(&cbValue, fea + 4 + 6, 2);
    EXPECT_EQ(fea[4 + 5], 5);
    EXPECT_STREQ((const char *)fea + 4 + 8, ".TYPE");
    // Skips 18 bytes of length, entry header and name to reach the value.
    value->assign(fea + 4 + 8 + 6, fea + 4 + 8 + 6 + cbValue);
    return NO_ERROR;
}

TEST_F(Files, TypeExtendedAttributeRoundTrip)
{
    Write("NOTES.DOC", "hello");
    // Not each file system stores user attributes. This probe skips the test where the host cannot
    // hold them.
    if (::setxattr((root + "/NOTES.DOC").c_str(), "user.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user xattrs on " << root;
    APIRET rc;
    HFILE hf = Open("C:\\NOTES.DOC", kOpenExisting, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &rc);
    ASSERT_EQ(rc, (APIRET)NO_ERROR);
    // Starts with one byte in it, so that an empty result proves the query replaced it.
    std::vector<BYTE> value{1};
    ASSERT_EQ(QueryTypeEa(hf, &value), (APIRET)NO_ERROR);
    EXPECT_TRUE(value.empty());  // no attribute yet

    ASSERT_EQ(SetTypeEa("C:\\notes.doc", TypeValue("Plain Text")), (APIRET)NO_ERROR);
    // The attribute was set by path after this handle was opened, and the handle must see it all
    // the same.
    ASSERT_EQ(QueryTypeEa(hf, &value), (APIRET)NO_ERROR);
    EXPECT_EQ(value, TypeValue("Plain Text"));
    USHORT firstType;
    // Offset 6 is the fourth word, the type of the first entry.
    std::memcpy(&firstType, value.data() + 6, 2);
    EXPECT_EQ(firstType, EAT_ASCII);

    // Sixty letters make a value of 70 bytes and a list of 4 + 8 + 6 + 70 = 88. That does not fit
    // into 64, so the query must fail and not cut the value short.
    ASSERT_EQ(SetTypeEa("C:\\notes.doc", TypeValue(std::string(60, 'T'))), (APIRET)NO_ERROR);
    EXPECT_EQ(QueryTypeEa(hf, &value), (APIRET)ERROR_BUFFER_OVERFLOW);
    DosClose(hf);

    // DosCopy carries the attribute; with DCPY_FAILEAS it still succeeds here.
    ASSERT_EQ(DosCopy("C:\\NOTES.DOC", "C:\\COPY.DOC", DCPY_EXISTING | DCPY_FAILEAS), (APIRET)NO_ERROR);
    char buf[128];
    // The host keeps the attribute as "user." followed by ".TYPE", hence the two dots. Only the
    // value is stored, without the list around it: 10 bytes of header and 60 of text.
    EXPECT_EQ(::getxattr((root + "/COPY.DOC").c_str(), "user..TYPE", buf, sizeof buf), 10 + 60);
}

TEST_F(Files, AttributesCopyMoveAndDirectories)
{
    Write("SRC/QUILLMAR.EXE", "program");
    FILESTATUS3 fs;
    ASSERT_EQ(DosQueryPathInfo("C:\\SRC\\QUILLMAR.EXE", FIL_STANDARD, &fs, sizeof fs), (APIRET)NO_ERROR);
    // The block was filled by the query, so only the attribute changes when it is written back.
    fs.attrFile = FILE_READONLY;
    ASSERT_EQ(DosSetPathInfo("C:\\SRC\\QUILLMAR.EXE", FIL_STANDARD, &fs, sizeof fs, DSPI_WRTTHRU), (APIRET)NO_ERROR);
    APIRET rc;
    Open("C:\\SRC\\QUILLMAR.EXE", kOpenExisting, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, &rc);
    EXPECT_EQ(rc, (APIRET)ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosDelete("C:\\SRC\\QUILLMAR.EXE"), (APIRET)ERROR_ACCESS_DENIED);

    // The installer's copy: into a new directory, then clear the attributes.
    EXPECT_EQ(DosCreateDir("C:\\Quillmar", nullptr), (APIRET)NO_ERROR);
    // The folder exists in another spelling, so it counts as already there. A missing parent, as
    // in the next line, gives a different code.
    EXPECT_EQ(DosCreateDir("C:\\QUILLMAR", nullptr), (APIRET)ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosCreateDir("C:\\NO\\SUB", nullptr), (APIRET)ERROR_PATH_NOT_FOUND);
    // The target is a folder, so the copy goes into it under its own name.
    ASSERT_EQ(DosCopy("C:\\src\\quillmar.exe", "C:\\QUILLMAR", DCPY_EXISTING), (APIRET)NO_ERROR);
    ASSERT_EQ(DosQueryPathInfo("C:\\Quillmar\\Quillmar.exe", FIL_STANDARD, &fs, sizeof fs), (APIRET)NO_ERROR);
    // The copy inherits the read-only attribute, which is why an installer has to clear it
    // afterwards.
    EXPECT_EQ(fs.attrFile, (ULONG)FILE_READONLY);
    EXPECT_EQ(fs.cbFile, 7u);
    // Without DCPY_EXISTING a copy must not replace the file that is there.
    EXPECT_EQ(DosCopy("C:\\SRC\\QUILLMAR.EXE", "C:\\QUILLMAR", 0), (APIRET)ERROR_ACCESS_DENIED);
    fs.attrFile = FILE_NORMAL;
    ASSERT_EQ(DosSetPathInfo("C:\\QUILLMAR\\QUILLMAR.EXE", FIL_STANDARD, &fs, sizeof fs, 0), (APIRET)NO_ERROR);
    ASSERT_EQ(DosQueryPathInfo("C:\\QUILLMAR\\QUILLMAR.EXE", FIL_STANDARD, &fs, sizeof fs), (APIRET)NO_ERROR);
    EXPECT_EQ(fs.attrFile, (ULONG)FILE_NORMAL);
    ASSERT_EQ(DosCopy("C:\\SRC\\QUILLMAR.EXE", "C:\\QUILLMAR", DCPY_EXISTING), (APIRET)NO_ERROR);
    EXPECT_EQ(Read("Quillmar/QUILLMAR.EXE"), "program");
    // The second copy brought read-only back. The block still says FILE_NORMAL from the last
    // query, and writing it clears the attribute, without which the delete at the end would be
    // refused.
    ASSERT_EQ(DosSetPathInfo("C:\\QUILLMAR\\QUILLMAR.EXE", FIL_STANDARD, &fs, sizeof fs, 0), (APIRET)NO_ERROR);
    EXPECT_EQ(DosCopy("C:\\SRC\\MISSING", "C:\\QUILLMAR", DCPY_EXISTING), (APIRET)ERROR_FILE_NOT_FOUND);

    dos::test::SetDriveMap({{'C', root}, {'D', root + "/SRC"}}, 'C');
    // D: is a folder inside C:, so the host itself could do this move. It is refused because the
    // drive letters differ.
    EXPECT_EQ(DosMove("C:\\QUILLMAR\\QUILLMAR.EXE", "D:\\Q.EXE"), (APIRET)ERROR_NOT_SAME_DEVICE);
    // The target exists, and a move does not replace it.
    EXPECT_EQ(DosMove("C:\\QUILLMAR\\QUILLMAR.EXE", "C:\\SRC\\QUILLMAR.EXE"), (APIRET)ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosMove("C:\\QUILLMAR\\QUILLMAR.EXE", "C:\\QUILLMAR\\Quill.exe"), (APIRET)NO_ERROR);
    EXPECT_TRUE(Exists("Quillmar/Quill.exe"));
    // Here the target is found as well, but it is the source itself. Such a move must succeed and
    // change only the spelling, from Quill.exe to QUILL.EXE.
    EXPECT_EQ(DosMove("C:\\QUILLMAR\\QUILL.EXE", "C:\\QUILLMAR\\QUILL.EXE"), (APIRET)NO_ERROR);
    EXPECT_TRUE(Exists("Quillmar/QUILL.EXE"));

    EXPECT_EQ(DosDeleteDir("C:\\QUILLMAR"), (APIRET)ERROR_ACCESS_DENIED);  // not empty
    EXPECT_EQ(DosDelete("C:\\QUILLMAR\\QUILL.EXE"), (APIRET)NO_ERROR);
    EXPECT_EQ(DosDeleteDir("C:\\QUILLMAR"), (APIRET)NO_ERROR);
    EXPECT_EQ(DosDeleteDir("C:\\QUILLMAR"), (APIRET)ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, FindFirstMatchesWildcardsWithoutRegardToCase)
{
    for (const char *n : {"Quill001.TMP", "quill002.tmp", "QUILL003.TIF", "README"})
        Write(n, "x");
    std::filesystem::create_directories(root + "/Quillsub");
    // Collects the names one entry at a time. rcOut keeps the result of the first call, since rc
    // ends as ERROR_NO_MORE_FILES after any successful search.
    auto find = [](const char *spec, ULONG attrs, APIRET *rcOut) {
        std::set<std::string> names;
        HDIR h = HDIR_CREATE;
        FILEFINDBUF3 buf;
        ULONG count = 1;
        APIRET rc = DosFindFirst(spec, &h, attrs, &buf, sizeof buf, &count, FIL_STANDARD);
        *rcOut = rc;
        while (rc == NO_ERROR && count == 1) {
            names.insert(std::string(buf.achName, buf.cchName));
            // The count is both input and output, so it is set again before each call.
            count = 1;
            rc = DosFindNext(h, &buf, sizeof buf, &count);
        }
        if (*rcOut == NO_ERROR) {
            EXPECT_EQ(rc, (APIRET)ERROR_NO_MORE_FILES);
            EXPECT_EQ(DosFindClose(h), (APIRET)NO_ERROR);
            // A closed search handle must not be accepted a second time.
            EXPECT_EQ(DosFindClose(h), (APIRET)ERROR_INVALID_HANDLE);
        }
        return names;
    };
    // As on OS/2, "*.*" and "readme.*" also match a name without a dot. FILE_DIRECTORY adds
    // folders to the plain files, while MUST_HAVE_DIRECTORY leaves only folders.
    struct Case {
        const char *spec;
        ULONG attrs;
        std::set<std::string> names;
    } cases[] = {
        {"C:\\*.TMP", FILE_NORMAL, {"Quill001.TMP", "quill002.tmp"}},
        {"quill*.*", FILE_NORMAL, {"Quill001.TMP", "quill002.tmp", "QUILL003.TIF"}},
        {"*.*", FILE_NORMAL, {"Quill001.TMP", "quill002.tmp", "QUILL003.TIF", "README"}},
        {"*", FILE_DIRECTORY, {"Quill001.TMP", "quill002.tmp", "QUILL003.TIF", "README", "Quillsub"}},
        {"\\*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY, {"Quillsub"}},
        {"C:QUILL00?.T*", FILE_NORMAL, {"Quill001.TMP", "quill002.tmp", "QUILL003.TIF"}},
        {"readme.*", FILE_NORMAL, {"README"}},
        {"nomatch*", FILE_NORMAL, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spec);
        APIRET rc;
        EXPECT_EQ(find(c.spec, c.attrs, &rc), c.names);
        // Finding nothing in an existing folder gives ERROR_NO_MORE_FILES; a missing folder gives
        // ERROR_PATH_NOT_FOUND, as the last check shows.
        EXPECT_EQ(rc, c.names.empty() ? (APIRET)ERROR_NO_MORE_FILES : (APIRET)NO_ERROR);
    }
    // Several entries in one buffer, chained by their offsets.
    alignas(4) BYTE big[4096];
    HDIR h = HDIR_SYSTEM;
    // Ten entries are allowed and two match, so the call must lower the count to 2.
    ULONG count = 10;
    ASSERT_EQ(DosFindFirst("*.TMP", &h, FILE_NORMAL, big, sizeof big, &count, FIL_STANDARD), (APIRET)NO_ERROR);
    ASSERT_EQ(count, 2u);
    FILEFINDBUF3 first, second;
    std::memcpy(&first, big, sizeof first);
    ASSERT_GT(first.oNextEntryOffset, 0u);
    // Entries are only as long as their names need, so this copies the fixed part and 13 bytes of
    // name: the 12 characters of quill002.tmp and the null.
    std::memcpy(&second, big + first.oNextEntryOffset, offsetof(FILEFINDBUF3, achName) + 13);
    EXPECT_STREQ(second.achName, "quill002.tmp");
    DosFindClose(h);
    EXPECT_EQ(DosFindFirst("C:\\NOSUCH\\*", &h, FILE_NORMAL, big, sizeof big, &count, FIL_STANDARD),
              (APIRET)ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, FreeSpaceOfADrive)
{
    // Four 4-byte fields and the 2-byte sector size make 18 bytes, the exact size of the answer.
    alignas(4) BYTE buf[18];
    ASSERT_EQ(DosQueryFSInfo(0, FSIL_ALLOC, buf, sizeof buf), (APIRET)NO_ERROR);
    FSALLOCATE fa;
    std::memcpy(&fa, buf, sizeof fa);
    EXPECT_EQ(fa.cbSector, 512);
    // Widened before multiplying, so the product cannot wrap and hide a value that is too large.
    unsigned long long bytes = (unsigned long long)fa.cUnitAvail * fa.cSectorUnit * fa.cbSector;
    EXPECT_GT(bytes, 0u);
    // The free space must fit into 32 bits even when the host disk has more, so a program that
    // multiplies in ULONG gets no wrapped result.
    EXPECT_LE(bytes, 0xFFFFFFFFull);
    // Drive numbers start at 1 for A:, with 0 for the current drive, so 4 is D:.
    EXPECT_EQ(DosQueryFSInfo(4, FSIL_ALLOC, buf, sizeof buf), (APIRET)ERROR_NOT_READY);
    EXPECT_EQ(DosQueryFSInfo(0, FSIL_ALLOC, buf, 10), (APIRET)ERROR_BUFFER_OVERFLOW);
    // An injected failure is used up by one call: the first query fails with it and the next one
    // works again.
    dos::test::InjectFailure("DosQueryFSInfo", ERROR_NOT_READY);
    EXPECT_EQ(DosQueryFSInfo(0, FSIL_ALLOC, buf, sizeof buf), (APIRET)ERROR_NOT_READY);
    EXPECT_EQ(DosQueryFSInfo(0, FSIL_ALLOC, buf, sizeof buf), (APIRET)NO_ERROR);
}

}  // namespace
