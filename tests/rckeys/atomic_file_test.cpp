// SPDX-License-Identifier: MIT
// A replacement's file calls in their order, seen through the file operations it is given: the
// bytes are written and flushed to the disk before the temporary file takes the name, the rename
// replaces and writes through, and a failed step deletes the temporary file and renames nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "atomic_file.h"
#include "test_folder.h"

namespace {

// MoveFileExW's flags, as the system defines them.
constexpr DWORD kReplaceExisting = 0x1;
constexpr DWORD kWriteThrough = 0x8;

// The system's file operations, each call written down as it is made, and one of them failing
// as the system fails it when told.
class RecordedFiles final : public FileOperations {
 public:
  // folder must end with its backslash, since Name() cuts it off and compares what is left with
  // bare file names.
  explicit RecordedFiles(std::wstring folder, const char* failing = "") : folder_(std::move(folder)), failing_(failing) {}

  // A failure told here returns before the system is asked, so no file appears on the disk and
  // file_ stays INVALID_HANDLE_VALUE. Otherwise the handle is kept, for Handle() to recognise in
  // the later calls.
  HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD attributes) override {
    Note("CreateFileW " + Name(path) + Flags(access == GENERIC_WRITE, " write") + Flags(share == 0, " unshared") +
         Flags(disposition == CREATE_NEW, " new"));
    if (Fails("CreateFileW")) return INVALID_HANDLE_VALUE;
    file_ = SystemFileOperations().CreateFileW(path, access, share, disposition, attributes);
    return file_;
  }
  // The bytes go into the note, so a write made in two halves would show as two calls and not
  // match.
  BOOL WriteFile(HANDLE file, const void* bytes, DWORD size, DWORD* written) override {
    Note("WriteFile " + Handle(file) + " " + std::string(static_cast<const char*>(bytes), size));
    return !Fails("WriteFile") && SystemFileOperations().WriteFile(file, bytes, size, written);
  }
  BOOL FlushFileBuffers(HANDLE file) override {
    Note("FlushFileBuffers " + Handle(file));
    return !Fails("FlushFileBuffers") && SystemFileOperations().FlushFileBuffers(file);
  }
  // Not one of the calls that can be made to fail: the file is opened unshared, so a handle left
  // open here would keep the real DeleteFileW from removing the temporary file.
  BOOL CloseHandle(HANDLE file) override {
    Note("CloseHandle " + Handle(file));
    return SystemFileOperations().CloseHandle(file);
  }
  BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) override {
    Note("MoveFileExW " + Name(from) + " " + Name(to) + Flags(flags == (kReplaceExisting | kWriteThrough), " replace+write-through"));
    return !Fails("MoveFileExW") && SystemFileOperations().MoveFileExW(from, to, flags);
  }
  BOOL DeleteFileW(const wchar_t* path) override {
    Note("DeleteFileW " + Name(path));
    return SystemFileOperations().DeleteFileW(path);
  }

  const std::vector<std::string>& Calls() const { return calls_; }

 private:
  void Note(std::string call) { calls_.push_back(std::move(call)); }
  // Sets the thread's last error as a failing system call would, so that code asking GetLastError
  // afterwards finds a real error number.
  bool Fails(const char* call) const {
    if (std::string(call) != failing_) return false;
    SetLastError(ERROR_WRITE_FAULT);
    return true;
  }
  // A flag that differs is written into the note as well, so the comparison of whole call lists
  // catches it: a shared open reads "temporary write (other flags) new".
  static std::string Flags(bool as, const char* text) { return as ? text : " (other flags)"; }
  // The target's name, or "temporary" for a file beside it; "elsewhere" for any other folder.
  std::string Name(const wchar_t* path) const {
    std::wstring full = path;
    if (full.rfind(folder_, 0) != 0) return "elsewhere";
    std::wstring name = full.substr(folder_.size());
    if (name == L"keys.ini") return "keys.ini";
    // "keys.ini." and ".tmp" are 13 characters together, so more than 13 asks for at least one
    // between them: keys.ini.1.tmp has 14 and counts, keys.ini.tmp has 12 and is "other".
    if (name.rfind(L"keys.ini.", 0) == 0 && name.size() > 13 && name.substr(name.size() - 4) == L".tmp") {
      // The first temporary name seen is kept and a different one later is told apart, which shows
      // that the file created is also the one renamed or deleted. The field is mutable because
      // Name() is const.
      temporary_ = temporary_.empty() ? name : temporary_;
      return name == temporary_ ? "temporary" : "another-temporary";
    }
    return "other";
  }
  std::string Handle(HANDLE file) const { return file == file_ && file_ != INVALID_HANDLE_VALUE ? "its-handle" : "another-handle"; }

  std::wstring folder_;
  std::string failing_;
  mutable std::wstring temporary_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::vector<std::string> calls_;
};

struct OrderCase {
  const char* name;
  const char* failing;  // the call that fails, or ""
  std::vector<std::string> calls;
  bool replaced;
};

class AtomicFileOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(AtomicFileOrder, FlushesBeforeTheRenameAndRenamesNothingAfterAFailure) {
  TestFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  folder.Write(L"keys.ini", "old");
  RecordedFiles files(folder.Path(), GetParam().failing);
  std::string error;
  EXPECT_EQ(ReplaceFileAtomically(folder.Path() + L"keys.ini", "new bytes", &error, files), GetParam().replaced)
      << error;
  EXPECT_EQ(files.Calls(), GetParam().calls);
  EXPECT_EQ(folder.Read(L"keys.ini"), GetParam().replaced ? "new bytes" : "old");
  EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"keys.ini"}) << "a temporary file is left";
}

const std::string kCreate = "CreateFileW temporary write unshared new";
const std::string kWrite = "WriteFile its-handle new bytes";
const std::string kFlush = "FlushFileBuffers its-handle";
const std::string kClose = "CloseHandle its-handle";
const std::string kMove = "MoveFileExW temporary keys.ini replace+write-through";
const std::string kDelete = "DeleteFileW temporary";

// After a failed create there is nothing to close or delete. After a failed write or flush the
// handle is closed before the delete; after a failed rename it is closed already, so only the
// delete follows.
INSTANTIATE_TEST_SUITE_P(
    Steps, AtomicFileOrder,
    testing::Values(OrderCase{"Whole", "", {kCreate, kWrite, kFlush, kClose, kMove}, true},
                    OrderCase{"CreateFails", "CreateFileW", {kCreate}, false},
                    OrderCase{"WriteFails", "WriteFile", {kCreate, kWrite, kClose, kDelete}, false},
                    OrderCase{"FlushFails", "FlushFileBuffers", {kCreate, kWrite, kFlush, kClose, kDelete}, false},
                    OrderCase{"MoveFails", "MoveFileExW", {kCreate, kWrite, kFlush, kClose, kMove, kDelete}, false}),
    [](const testing::TestParamInfo<OrderCase>& test) { return std::string(test.param.name); });

// A path past MAX_PATH reaches every call in the form the file functions take at that length.
TEST(AtomicFileOrder, ALongPathReachesEveryCallWithItsPrefix) {
  TestFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  std::wstring deep = folder.Path();
  // CreateDirectoryW makes one level at a time, so each pass adds 27 characters and creates that
  // folder before going deeper. The path ends past MAX_PATH's 260, so the test's own calls need
  // the prefix too.
  while (deep.size() < 300) {
    deep += L"a-folder-of-some-length-\x00FC\x00DF\\";
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
  }
  struct PrefixCheck final : FileOperations {
    HANDLE CreateFileW(const wchar_t* path, DWORD a, DWORD s, DWORD d, DWORD f) override {
      Check(path);
      return SystemFileOperations().CreateFileW(path, a, s, d, f);
    }
    BOOL WriteFile(HANDLE h, const void* b, DWORD n, DWORD* w) override { return SystemFileOperations().WriteFile(h, b, n, w); }
    BOOL FlushFileBuffers(HANDLE h) override { return SystemFileOperations().FlushFileBuffers(h); }
    BOOL CloseHandle(HANDLE h) override { return SystemFileOperations().CloseHandle(h); }
    BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) override {
      Check(from);
      Check(to);
      return SystemFileOperations().MoveFileExW(from, to, flags);
    }
    BOOL DeleteFileW(const wchar_t* path) override {
      Check(path);
      return SystemFileOperations().DeleteFileW(path);
    }
    void Check(const wchar_t* path) { unprefixed += std::wstring(path).rfind(L"\\\\?\\", 0) == 0 ? 0 : 1; }
    int unprefixed = 0;
  } files;
  std::string error;
  const std::wstring target = deep + L"keys.ini";
  ASSERT_TRUE(ReplaceFileAtomically(target, "long", &error, files)) << error;
  EXPECT_EQ(files.unprefixed, 0);
  // RemoveDirectoryW takes only an empty folder, so the file goes first and then the folders from
  // the deepest up, until the test folder itself is left.
  DeleteFileW((L"\\\\?\\" + target).c_str());
  while (deep.size() > folder.Path().size()) {
    RemoveDirectoryW((L"\\\\?\\" + deep).c_str());
    deep.resize(deep.find_last_of(L'\\', deep.size() - 2) + 1);
  }
}

}  // namespace
