// SPDX-License-Identifier: MIT
// rcmon --check, --raw and --report as an owner runs them, in a 64-bit Windows prefix of their
// own whose registration each row sets up: one row per link that fails, and a healthy receiver; the raw
// view against the simulator's script; the report in a folder with a Cyrillic name. And the
// line that rcmon's console shows while it waits for keys.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "rcmon_child.h"

namespace {

// The receiver device category and the two classes, as the system's registry shows them.
const wchar_t kCategoryInstances[] = L"Software\\Classes\\CLSID\\{96D17EC1-161C-4760-B5A2-3A2EB22D61A5}\\Instance";
// This text serves twice: as the name of the subkey under the category's Instance key, and as that
// subkey's CLSID value. It must stay an array, because the code below takes its size in bytes with
// sizeof.
const wchar_t kSimulatorClsid[] = L"{9C19BF83-3F51-47B5-A500-88EBBBE238A7}";

// Returns the folder of the running test program with its trailing backslash, so callers append a
// bare file name: C:\\t\\check.exe gives C:\\t\\. rcmon.exe, the two filter DLLs and
// QuorlinPCIRC.dll are looked for there, so they must lie beside the test program.
std::wstring Folder() {
  wchar_t path[4096];
  const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// The first call only measures and the second writes. The length is passed explicitly, so no
// terminator is counted or stored, and an empty text measures 0 and gives an empty string.
std::string Utf8(const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
  return out;
}

// Calls a filter DLL's DllRegisterServer or DllUnregisterServer, as regsvr32 does.
HRESULT CallServer(const std::wstring& dll, const char* entry) {
  HMODULE module = LoadLibraryW(dll.c_str());
  // The error is read before anything else can overwrite it, and as a failed HRESULT it makes the
  // callers' comparison with S_OK fail with the cause shown.
  if (module == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  using Entry = HRESULT(STDAPICALLTYPE*)();
  auto function = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, entry)));
  // An entry the DLL does not export becomes a failure code instead of a call through a null
  // pointer. The function must run before FreeLibrary, since its address means nothing once the
  // module is unloaded.
  const HRESULT hr = function != nullptr ? function() : E_NOINTERFACE;
  FreeLibrary(module);
  return hr;
}

// Which registry view holds the simulator's category entry: neither, this program's own through
// the DLL's registration, or the other architecture's alone.
enum class Receiver { kNone, kRegistered, kOtherViewOnly };

// This program's architecture and the other one's, whose registry view a 64-bit Windows keeps
// beside this one's.
const std::string kThisArchitecture = sizeof(void*) == 8 ? "x64" : "x86";
const std::string kOtherArchitecture = sizeof(void*) == 8 ? "x86" : "x64";
// Added to the access rights of a registry call, this selects the other view: a 64-bit build
// reaches the 32-bit view with it and a 32-bit build the 64-bit one. The same flag must go to the
// call that creates the key and to the one that deletes it.
constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
// kFileMissing leaves the filter's registration in place but pointing at a file that no longer
// exists, which differs from kNone, where there is no registration at all.
enum class Dump { kNone, kRegistered, kFileMissing };

// What a row needs registered, set up for the row and removed after it.
class Registration {
 public:
  // Both filters are unregistered before anything is registered, so what an interrupted earlier
  // run left behind cannot change the row. That step expects S_OK even when nothing was
  // registered. The checks are EXPECT because gtest's ASSERT macros return from the function,
  // which a constructor does not allow.
  Registration(Receiver receiver, Dump dump) {
    const std::wstring folder = Folder();
    EXPECT_EQ(CallServer(folder + L"QuorlinRcSim.dll", "DllUnregisterServer"), S_OK);
    EXPECT_EQ(CallServer(folder + L"QuorlinDump.dll", "DllUnregisterServer"), S_OK);
    if (receiver == Receiver::kRegistered) {
      EXPECT_EQ(CallServer(folder + L"QuorlinRcSim.dll", "DllRegisterServer"), S_OK);
    }
    if (receiver == Receiver::kOtherViewOnly) RegisterInOtherView();
    if (dump == Dump::kRegistered) {
      EXPECT_EQ(CallServer(folder + L"QuorlinDump.dll", "DllRegisterServer"), S_OK);
    }
    if (dump == Dump::kFileMissing) {
      // Registered from a copy, which is then deleted.
      wchar_t temp[MAX_PATH];
      GetTempPathW(MAX_PATH, temp);
      const std::wstring copy = std::wstring(temp) + L"quorlin-check-dump-" + std::to_wstring(GetCurrentProcessId()) + L".dll";
      EXPECT_TRUE(CopyFileW((folder + L"QuorlinDump.dll").c_str(), copy.c_str(), FALSE));
      // DllRegisterServer runs from the copy, so the path that gets registered is the copy's; the
      // DumpFilterFileMissing row looks for this file name in rcmon's message.
      EXPECT_EQ(CallServer(copy, "DllRegisterServer"), S_OK);
      // This works only because CallServer has already freed the module: Windows refuses to delete
      // a DLL that is still loaded.
      EXPECT_TRUE(DeleteFileW(copy.c_str()));
    }
  }
  // Runs when the test leaves its scope, also after a failed ASSERT, so the next row starts clear.
  // It goes through the DLL in the test's folder even after kFileMissing, since the copy is gone
  // by then. Results are ignored here because the next constructor checks its own unregistering.
  ~Registration() {
    const std::wstring folder = Folder();
    CallServer(folder + L"QuorlinRcSim.dll", "DllUnregisterServer");
    CallServer(folder + L"QuorlinDump.dll", "DllUnregisterServer");
    if (otherView_) {
      // The view flag matters: without it the call would look in this program's own view and leave
      // the entry behind. Only the simulator's subkey and its values go; the Instance key above it
      // stays.
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kCategoryInstances) + L"\\" + kSimulatorClsid).c_str(), kOtherView, 0);
    }
  }

 private:
  // The simulator's category entry in the other architecture's view alone, as a receiver
  // installed only for that architecture's programs leaves it.
  void RegisterInOtherView() {
    HKEY key = nullptr;
    const std::wstring path = std::wstring(kCategoryInstances) + L"\\" + kSimulatorClsid;
    // The call creates any missing key on the path as well. Writing under HKEY_LOCAL_MACHINE needs
    // administrator rights. ASSERT is allowed in this helper because it returns void; on failure
    // it returns here, otherView_ stays false and the destructor has nothing to delete.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE | kOtherView, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const wchar_t name[] = L"Quorlin Receiver Simulator";
    // REG_SZ data is sized in bytes including the terminating null, which is what sizeof gives for
    // a wchar_t array.
    RegSetValueExW(key, L"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof(name));
    RegSetValueExW(key, L"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(kSimulatorClsid), sizeof(kSimulatorClsid));
    RegCloseKey(key);
    otherView_ = true;
  }

  // True once the key exists in the other view, so the destructor deletes only what this object
  // created.
  bool otherView_ = false;
};

// What one run of rcmon left. finished is false when the process did not start or had to be
// terminated, and status is still 0 if it never started, so tests assert finished before they
// trust a status of 0.
struct RcmonRun {
  bool finished = false;
  DWORD status = 0;
  std::string out;
  std::string err;
};

// Binary mode keeps every \\r\\n as it was written, which the report tests depend on. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Keeps an argument with spaces in one piece, such as the report folder's path. Inner quotes are
// not escaped, so an argument must hold none, and it must not end in a backslash, which would
// escape the closing quote.
std::wstring Quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

// rcmon with wide arguments and, when given, a USERPROFILE of the test's; its stdout and stderr
// go to files. stderr may instead be a console handle, which the caller reads.
RcmonRun RunRcmon(const std::vector<std::wstring>& arguments, const std::wstring& profile = {}, HANDLE err = nullptr) {
  RcmonRun run;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id separates test programs that run at the same time, and the counter separates
  // the runs within one program.
  static unsigned serial = 0;
  const std::wstring base = std::wstring(temp) + L"quorlin-check-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++serial);
  // The TRUE makes the handles inheritable; without it the child could not write to them even
  // though CreateProcessW is told to pass handles on.
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE out = CreateFileW((base + L".out").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE errFile = err != nullptr ? nullptr
                                  : CreateFileW((base + L".err").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                                CREATE_ALWAYS, 0, nullptr);
  std::wstring command = Quoted(Folder() + L"rcmon.exe");
  for (const std::wstring& argument : arguments) command += L" " + Quoted(argument);

  std::wstring environment;
  if (!profile.empty()) {
    // The environment block is a row of null-terminated strings closed by an empty one, such as
    // A=1, null, B=2, null, null. Each step skips a string and its null, and the loop ends at the
    // empty string.
    for (const wchar_t* each = GetEnvironmentStringsW(); *each != L'\0'; each += wcslen(each) + 1) {
      // The inherited USERPROFILE is left out so that the block holds just the one added below. 12
      // is the length of the compared prefix, and the comparison ignores case as Windows does for
      // variable names. The null is appended as a character, because std::wstring(each) stops
      // before it.
      if (_wcsnicmp(each, L"USERPROFILE=", 12) != 0) environment += std::wstring(each) + L'\0';
    }
    environment += L"USERPROFILE=" + profile + L'\0';
    // This second null in a row is the empty string that ends the block.
    environment += L'\0';
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  // With this flag the child takes all three handles from the structure, so stdin is filled in
  // too, although the tests send nothing through it.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err != nullptr ? err : errFile;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant. The Unicode flag tells it that the block holds wide characters. Without a profile
  // the block is null and the child inherits this program's environment.
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                     environment.empty() ? nullptr : environment.data(), nullptr, &startup, &process)) {
    run.finished = WaitForSingleObject(process.hProcess, kRunLimitMs) == WAIT_OBJECT_0;
    // A run that hangs is ended here, so that it cannot hold up the tests behind it or keep the
    // output files open.
    if (!run.finished) TerminateProcess(process.hProcess, 1);
    GetExitCodeProcess(process.hProcess, &run.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // This program's own handles are closed before the files are read and deleted. They were opened
  // without delete sharing, so DeleteFileW would fail while one is open.
  CloseHandle(out);
  if (errFile != nullptr) CloseHandle(errFile);
  run.out = ReadAll(base + L".out");
  // With a console handle no .err file was made, so err stays empty and the caller reads the
  // console itself. The deletion of that name below then finds nothing.
  run.err = err != nullptr ? std::string() : ReadAll(base + L".err");
  DeleteFileW((base + L".out").c_str());
  DeleteFileW((base + L".err").c_str());
  return run;
}

// A simulator script in a temporary file that lives as long as the object. Keep the object in
// scope until RunRcmon has returned, because rcmon opens the file by its path.
class ScriptFile {
 public:
  explicit ScriptFile(const std::string& text) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static unsigned serial = 0;
    // The stem matches the one RunRcmon uses and the two counters are separate, so names are kept
    // apart by their endings: .rcsim here, .out and .err there.
    path_ = std::wstring(temp) + L"quorlin-check-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++serial) + L".rcsim";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before rcmon is started.
    std::ofstream(path_.c_str(), std::ios::binary) << text;
  }
  ~ScriptFile() { DeleteFileW(path_.c_str()); }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// The demo's damaged buffer: a code cut short after 31 of its pulses.
const char kThirtyOnePulses[] =
    "raw 1FBF7EFDFBF7EFDFBF7EFDFBF7EFDFBF7EFDFBF7EFDFBF7EFDFBF7E0000000000000000000000000\n";

// text as a regular expression that matches it alone.
std::string Literal(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  // In the replacement, $& stands for the matched character, so each special one gets a backslash
  // before it: "40." becomes "40\\.", which no longer matches "40x".
  return std::regex_replace(text, special, R"(\$&)");
}

// A final newline adds no empty line, so "a\\nb\\n" gives two entries and an empty text gives
// none. The raw test counts on this when it compares the number of lines with the number of
// buffers.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// One row: what is registered, what the simulator plays, and what rcmon must answer. status is 0
// when all seven links hold and otherwise 10 plus the number of the failing link, so 13 means link
// 3.
struct CheckCase {
  const char* name;
  Receiver receiver;
  Dump dump;
  std::string script;
  std::vector<std::wstring> limits;  // --count and --timeout
  // lines holds regular expressions, so fixed text must pass through Literal, and only the parts
  // that vary, such as an address, a path or a time, are written as patterns.
  DWORD status;
  // Each must match a whole line: first the one that names the problem (or the last link's).
  std::vector<std::string> lines;
};

class RcmonCheck : public testing::TestWithParam<CheckCase> {};

// Runs rcmon --check once per row and tests its output twice: the row's patterns may match in any
// order, while the numbered link lines must come in sequence and stop at the failing link. The
// registration and the script are made before the run and outlive it.
TEST_P(RcmonCheck, StopsAtTheFailingLinkAndSaysSo) {
  const CheckCase& test = GetParam();
  Registration registration(test.receiver, test.dump);
  ScriptFile script(test.script);
  std::vector<std::wstring> arguments = {L"--check", L"--script", script.Path()};
  arguments.insert(arguments.end(), test.limits.begin(), test.limits.end());
  const RcmonRun run = RunRcmon(arguments);
  ASSERT_TRUE(run.finished) << run.out;
  EXPECT_EQ(run.status, test.status) << run.out << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  for (const std::string& pattern : test.lines) {
    const std::regex expected(pattern);
    bool found = false;
    // regex_match demands the whole line, so extra text before or after the expected message fails
    // the row.
    for (const std::string& line : lines) found = found || std::regex_match(line, expected);
    EXPECT_TRUE(found) << "no line matches " << pattern << "\n" << run.out;
  }

  // One line per link in order, up to the failing one and none after it.
  const std::regex head("([1-7]) [a-z ]+: (ok|problem): .*");
  // The number the next link line must carry. It ends one past the last line seen, which the final
  // check uses.
  int expected = 1;
  bool problem = false;
  for (const std::string& line : lines) {
    std::smatch match;
    // Lines that are no link result are passed over, such as "  buffer 2: ..." or "5 samples:
    // Press a few buttons now (2 seconds)", which has the number but neither ok nor problem.
    if (!std::regex_match(line, match, head)) continue;
    EXPECT_FALSE(problem) << "a line after the problem: " << line;
    EXPECT_EQ(std::stoi(match[1]), expected) << line;
    ++expected;
    problem = match[2] == "problem";
  }
  EXPECT_EQ(problem, test.status != 0) << run.out;
  // Seven ok lines leave expected at 8. With status 13, links 1 and 2 are ok and 3 is the problem,
  // so it ends at 4, which is 13 - 10 + 1. A link line that is missing or surplus fails here.
  EXPECT_EQ(expected, test.status == 0 ? 8 : static_cast<int>(test.status) - 10 + 1) << run.out;
}

// The count lets a run end as soon as its buffers are in; the 20 seconds are the limit if they do
// not come.
std::vector<std::wstring> FewBuffers(unsigned count) { return {L"--count", std::to_wstring(count), L"--timeout", L"20"}; }

// The rows follow the links from 1 to 7, with statuses 11 to 16 and then 0 for the healthy
// receiver. "length 39" is repeated before each code because it holds for one buffer only. In
// Healthy the damaged third buffer still takes a number, so the keys belong to buffers 1, 2 and 4.
// The three-part time pattern accepts 100 ms and more: 99 does not match, 100 and 1500 do.
INSTANTIATE_TEST_SUITE_P(
    Links, RcmonCheck,
    testing::Values(
        CheckCase{"NoReceiver", Receiver::kNone, Dump::kRegistered, "code 0x00FF0CF3\n", FewBuffers(1), 11,
                  {Literal("1 receiver: problem: no receiver device is installed in the receiver device category "
                           "{96D17EC1-161C-4760-B5A2-3A2EB22D61A5}. What to do: install the card's driver (the TV "
                           "card should then be listed in Device Manager), and check that the card sits firmly in "
                           "its slot.")}},
        CheckCase{"ReceiverOnlyInTheOtherView", Receiver::kOtherViewOnly, Dump::kRegistered, "code 0x00FF0CF3\n",
                  FewBuffers(1), 11,
                  {Literal("1 receiver: problem: no receiver for " + kThisArchitecture +
                           " programs; \"Quorlin Receiver Simulator\" is installed for " + kOtherArchitecture +
                           " programs only. What to do: use the " + kOtherArchitecture +
                           " package of QuorlinPCIRC (QuorlinPCIRC-...-" + kOtherArchitecture + ".msi, or the kit's " +
                           kOtherArchitecture + " folder), or install the card's driver for " + kThisArchitecture +
                           " programs.")}},
        CheckCase{"DumpFilterUnregistered", Receiver::kRegistered, Dump::kNone, "code 0x00FF0CF3\n", FewBuffers(1), 12,
                  {Literal("2 dump filter: problem: the sample dump filter {7416B7A4-CC48-4784-AA45-76F93BE740CE} is "
                           "not registered. What to do: install QuorlinPCIRC again, or register QuorlinDump.dll with "
                           "regsvr32."),
                   Literal("1 receiver: ok: \"Quorlin Receiver Simulator\" in the receiver device category")}},
        CheckCase{"DumpFilterFileMissing", Receiver::kRegistered, Dump::kFileMissing, "code 0x00FF0CF3\n",
                  FewBuffers(1), 12,
                  {Literal("2 dump filter: problem: the sample dump filter is registered as ") +
                   R"(.*\\quorlin-check-dump-[0-9]+\.dll)" +
                   Literal(", and that file is missing. What to do: install QuorlinPCIRC again, which puts the file "
                           "back, or register QuorlinDump.dll from where it is now with regsvr32.")}},
        CheckCase{"NoTypeTheDumpFilterTakes", Receiver::kRegistered, Dump::kRegistered,
                  "type none\ncode 0x00FF0CF3\n", FewBuffers(1), 13,
                  {Literal("3 graph: problem: the receiver's pin \"Output\" does not join the dump filter's "
                           "\"Input\": 0x8") +
                   "[0-9A-F]{7}.*" +
                   Literal("; it offers no media type at all. What to do: the receiver offers no stream that the "
                           "sample dump filter takes: install the driver and the dump filter that came with the card, "
                           "in the same version."),
                   R"(2 dump filter: ok: .*\\QuorlinDump\.dll creates the sample dump filter, which reports buffers as window message 0xC[0-9A-F]{3})"}},
        CheckCase{"RegisterReadsFail", Receiver::kRegistered, Dump::kRegistered,
                  "fail get 0xE0 always\ncode 0x00FF0CF3\n", FewBuffers(1), 14,
                  {Literal("4 registers: problem: reading 0xE0 fails with 0x8007001F") + ".*" +
                   Literal(" (0x2C reads 0x00000010). What to do: the receiver cannot be re-armed after a button, so "
                           "keys stop after the first: restart Windows, or install the card's driver again.")}},
        CheckCase{"NoSamples", Receiver::kRegistered, Dump::kRegistered, "wait 60000\n", {L"--timeout", L"2"}, 15,
                  {Literal("5 samples: problem: no sample buffer came in 2 seconds. What to do: point the remote at "
                           "the card's receiver and press a few buttons while the check waits (rcmon --check --timeout "
                           "SECONDS gives more time); check the remote's batteries and the receiver's cable."),
                   Literal("5 samples: Press a few buttons now (2 seconds)")}},
        CheckCase{"ThirtyNineByteBuffers", Receiver::kRegistered, Dump::kRegistered,
                  "length 39\ncode 0x00FF0CF3\nlength 39\ncode 0x00FF01FE\n", FewBuffers(2), 16,
                  {Literal("6 decoding: problem: none of the 2 buffers gives a key; 2 not 40 bytes. What to do: the "
                           "library decodes buffers of exactly 40 bytes; the receiver's driver and the dump filter "
                           "deliver another size: install the driver and the dump filter that came with the card."),
                   Literal("5 samples: ok: 2 buffers: 2 of 39 bytes"),
                   Literal("  buffer 2: 32 pulses, no key: 39 bytes, not 40")}},
        CheckCase{"ThirtyOnePulses", Receiver::kRegistered, Dump::kRegistered,
                  std::string(kThirtyOnePulses) + kThirtyOnePulses, FewBuffers(2), 16,
                  {Literal("6 decoding: problem: none of the 2 buffers gives a key; 2 with fewer than 32 pulses. What "
                           "to do: the remote's signal arrives cut short or disturbed: hold the remote nearer the "
                           "receiver and press each button firmly; bright light or a fluorescent lamp near the "
                           "receiver disturbs it; try fresh batteries."),
                   Literal("  buffer 1: 31 pulses, no key: fewer than 32 pulses")}},
        CheckCase{"Healthy", Receiver::kRegistered, Dump::kRegistered,
                  "code 0x00FF0CF3\ncode 0xA55A3CC3\n" + std::string(kThirtyOnePulses) + "code 0x00FF01FE\n",
                  FewBuffers(4), 0,
                  {Literal("7 keys: ok: 3 keys reached the host window"),
                   Literal("3 graph: ok: the receiver's pin \"Output\" joins the dump filter's \"Input\", media type "
                           "Stream / {000B4A95-410A-4A32-8AE0-6C04C0634569}, 40-byte samples, format none"),
                   Literal("4 registers: ok: 0xE0 reads 0x00000078, 0x2C reads 0x00000010"),
                   Literal("5 samples: ok: 4 buffers: 4 of 40 bytes"),
                   Literal("6 decoding: ok: 3 of 4 buffers give a key"),
                   Literal("  buffer 2: 32 pulses, code 0xA55A3CC3, key 0x3C"),
                   Literal("  buffer 3: 31 pulses, no key: fewer than 32 pulses"),
                   // The library spends its 100 ms re-arm pause before it posts the key.
                   R"(  key 0x0C from buffer 1, (1[0-9]{2}|[2-9][0-9]{2}|[0-9]{4,}) ms after it)",
                   R"(  key 0x3C from buffer 2, (1[0-9]{2}|[2-9][0-9]{2}|[0-9]{4,}) ms after it)",
                   R"(  key 0x01 from buffer 4, (1[0-9]{2}|[2-9][0-9]{2}|[0-9]{4,}) ms after it)"}}),
    [](const testing::TestParamInfo<CheckCase>& test) { return std::string(test.param.name); });

// One buffer of the raw view. scriptLine may hold more than one script line, as "length 39" and
// its code do, but must produce exactly one buffer. A decoded key is the third byte of the code:
// 0x12345678 gives 0x56.
struct RawCase {
  std::string scriptLine;
  std::string decoding;  // as the raw view ends the buffer's line
  size_t length;
};

// Each buffer of the script on a line of its own, in order, with the script's code and pulses.
TEST(RcmonRaw, ShowsEachBufferOfTheScript) {
  const RawCase buffers[] = {
      {"code 0xA55A3CC3\n", "32 pulses, code 0xA55A3CC3, key 0x3C", 40},
      {"code 0x00FF0CF3\n", "32 pulses, code 0x00FF0CF3, key 0x0C", 40},
      {kThirtyOnePulses, "31 pulses, no key: fewer than 32 pulses", 40},
      {"length 39\ncode 0x00FF01FE\n", "32 pulses, no key: 39 bytes, not 40", 39},
      {"code 0x12345678\n", "32 pulses, code 0x12345678, key 0x56", 40},
  };
  std::string text;
  for (const RawCase& buffer : buffers) text += buffer.scriptLine;
  Registration registration(Receiver::kRegistered, Dump::kRegistered);
  ScriptFile script(text);
  // The count of 5 must equal the number of rows in buffers; a new row needs a new count here.
  const RcmonRun run = RunRcmon({L"--raw", L"--script", script.Path(), L"--count", L"5", L"--timeout", L"20"});
  ASSERT_TRUE(run.finished) << run.out;
  EXPECT_EQ(run.status, 0u) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // Checks that stdout has the buffer lines and nothing else. It is an ASSERT because the loop
  // below uses the line's index in buffers.
  ASSERT_EQ(lines.size(), std::size(buffers)) << run.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The runs are checked for their form only, a sign and a number separated by single spaces;
    // their lengths are not compared. Buffer numbers start at 1 while the index starts at 0.
    const std::regex line(Literal("buffer " + std::to_string(i + 1) + ": " + std::to_string(buffers[i].length) +
                                  " bytes: ") +
                          "[-+][0-9]+( [-+][0-9]+)*: " + Literal(buffers[i].decoding));
    EXPECT_TRUE(std::regex_match(lines[i], line)) << lines[i];
  }
}

TEST(RcmonRaw, SaysSoWhenNoBufferCame) {
  Registration registration(Receiver::kRegistered, Dump::kRegistered);
  ScriptFile script("wait 60000\n");
  const RcmonRun run = RunRcmon({L"--raw", L"--script", script.Path(), L"--count", L"1", L"--timeout", L"2"});
  ASSERT_TRUE(run.finished);
  // The raw view has a status of its own for this: the same script and timeout under --check end
  // with 15.
  EXPECT_EQ(run.status, 1u) << "fewer buffers than --count";
  EXPECT_EQ(run.out, "");
  // rfind with position 0 can match only at the start, so this asks whether stderr begins with the
  // message.
  EXPECT_EQ(run.err.rfind("rcmon: no sample buffer came in 2 seconds", 0), 0u) << run.err;
}

// A folder whose name no ANSI code page of the West holds.
const wchar_t kCyrillicFolder[] = L"Отчёт о приёмнике";

// Gives each test a folder that is both the place of the report and, where the test passes it to
// RunRcmon, the user's profile. The name holds Cyrillic letters and spaces, so paths go through
// quoting and UTF-8 conversion as well.
class RcmonReport : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + kCyrillicFolder + L" " + std::to_wstring(GetCurrentProcessId());
    // A folder left over from an earlier run with the same process id is accepted; any other
    // failure stops the test here.
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    // The library the check loads lies in the profile, so the report names a file there.
    ASSERT_TRUE(CopyFileW((Folder() + L"QuorlinPCIRC.dll").c_str(), (folder_ + L"\\QuorlinPCIRC.dll").c_str(), FALSE));
  }
  // The files go first because RemoveDirectoryW removes only an empty folder. A test that wrote no
  // report is fine, as the failed deletion is ignored.
  void TearDown() override {
    DeleteFileW((folder_ + L"\\QuorlinPCIRC.dll").c_str());
    DeleteFileW((folder_ + L"\\report.txt").c_str());
    RemoveDirectoryW(folder_.c_str());
  }

  std::vector<std::wstring> FolderFiles() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      // The search also returns the entries . and .., which are no files and would spoil the
      // comparison with the expected names.
      if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  std::wstring folder_;
};

TEST_F(RcmonReport, WritesTheCheckWithTheProfileFolderHidden) {
  Registration registration(Receiver::kRegistered, Dump::kRegistered);
  ScriptFile script("code 0x00FF0CF3\n" + std::string(kThirtyOnePulses));
  // The folder is passed once more as the last argument, which makes it the child's USERPROFILE.
  // Without that, the DLL's path would have no profile to be hidden behind %USERPROFILE%.
  const RcmonRun run = RunRcmon({L"--report", folder_ + L"\\report.txt", L"--dll", folder_ + L"\\QuorlinPCIRC.dll",
                            L"--script", script.Path(), L"--count", L"2", L"--timeout", L"20"},
                           folder_);
  ASSERT_TRUE(run.finished) << run.out;
  // The second buffer is damaged, yet the status is 0: one decoded key is enough for links 6 and 7
  // to be ok.
  EXPECT_EQ(run.status, 0u) << run.out << run.err;
  EXPECT_NE(run.out.find("7 keys: ok: 1 key reached the host window\n"), std::string::npos) << run.out;

  const std::string report = ReadAll(folder_ + L"\\report.txt");
  ASSERT_FALSE(report.empty()) << run.err;
  const std::string architecture = sizeof(void*) == 8 ? "x64" : "x86";
  // The pieces are searched for one by one, so their order is not tested. A leading \\r\\n ties a
  // piece to the start of a line. The loop deduces one element type from the list, so a new entry
  // must be a std::string too, not a bare literal.
  for (const std::string& expected : {
           std::string("\r\n1 receiver: ok: \"Quorlin Receiver Simulator\" in the receiver device category\r\n"),
           std::string("\r\n7 keys: ok: 1 key reached the host window\r\n"),
           std::string("\r\nResult: every link is ok\r\n"),
           "\r\nVersions (" + architecture + ")\r\n",
           std::string("  %USERPROFILE%\\QuorlinPCIRC.dll: 1.12.22.2006\r\n"),
           std::string("\r\nWindows "),
           std::string("\r\nHKEY_CLASSES_ROOT\\CLSID\\{7416B7A4-CC48-4784-AA45-76F93BE740CE}\\InprocServer32\r\n"),
           std::string("\r\nHKEY_CLASSES_ROOT\\CLSID\\{96D17EC1-161C-4760-B5A2-3A2EB22D61A5}\\Instance\\"
                       "{9C19BF83-3F51-47B5-A500-88EBBBE238A7}\r\n"),
           std::string("\r\n  FriendlyName = Quorlin Receiver Simulator\r\n"),
           std::string("\r\nLast buffers (2 of 2)\r\nbuffer 1: 40 bytes: -3 +2 -1 "),
           std::string(": 31 pulses, no key: fewer than 32 pulses\r\n")}) {
    EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n--- report ---\n" << report;
  }
  // The report is searched for the folder in UTF-8, the encoding it would appear in. The next
  // check looks for the folder's name alone, which would also catch it inside a path written
  // another way.
  EXPECT_EQ(report.find(Utf8(folder_)), std::string::npos) << "the profile folder is in the report:\n" << report;
  EXPECT_EQ(report.find(Utf8(kCyrillicFolder)), std::string::npos) << report;
  // An empty line with Windows line ends reads \\r\\n\\r\\n, which never has two \\n side by side.
  EXPECT_EQ(report.find("\n\n"), std::string::npos) << "a line ends in \\n alone";
  // Written whole under its name, with no temporary file left beside it.
  std::vector<std::wstring> files = FolderFiles();
  // The search promises no order, so the names are sorted; capital Q comes before small r. The
  // extra parentheses below keep the comma in the braces from splitting the macro's arguments.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::wstring>{L"QuorlinPCIRC.dll", L"report.txt"}));
}

// A check that stops early is reported too, with its status: the owner's bug report needs it most.
TEST_F(RcmonReport, IsWrittenWhenALinkFails) {
  Registration registration(Receiver::kNone, Dump::kRegistered);
  // No script is needed, since the check ends at link 1 before any samples are asked for. The
  // status is the same 11 that --check gives for a missing receiver.
  const RcmonRun run = RunRcmon({L"--report", folder_ + L"\\report.txt"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 11u) << run.err;
  const std::string report = ReadAll(folder_ + L"\\report.txt");
  EXPECT_NE(report.find("\r\n1 receiver: problem: no receiver device is installed"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\nResult: link 1 (receiver) fails\r\n"), std::string::npos) << report;
  // The section on buffers is written even when none came, with both counts at 0.
  EXPECT_NE(report.find("\r\nLast buffers (0 of 0)\r\n"), std::string::npos) << report;
}

// The receiver is healthy here, so the check itself has nothing to complain of and the status 4
// comes from the report alone. It also shows that rcmon does not create the missing folder.
TEST_F(RcmonReport, FolderThatIsNotThereIsReported) {
  Registration registration(Receiver::kRegistered, Dump::kRegistered);
  ScriptFile script("code 0x00FF0CF3\n");
  const RcmonRun run = RunRcmon({L"--report", folder_ + L"\\missing\\report.txt", L"--script", script.Path(), L"--count",
                            L"1", L"--timeout", L"20"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 4u) << run.err;
  EXPECT_EQ(run.err.rfind("rcmon: cannot write the report: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(Utf8(kCyrillicFolder)), std::string::npos) << "the message names the file: " << run.err;
}

// rcmon tells the owner at its console that it waits for keys, and how to stop; its stdout stays
// the keys alone.
TEST(RcmonConsole, SaysItWaitsForKeysAndHowToStop) {
  // A process can have only one console, so AllocConsole would fail while the test program is
  // still attached to the one it was started from.
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  // CONOUT$ opens the console's screen buffer even when stdout is redirected. Read access is
  // needed to get the text back below, and the handle must be inheritable to serve as the child's
  // stderr.
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  Registration registration(Receiver::kRegistered, Dump::kRegistered);
  ScriptFile script("code 0x00FF0CF3\nwait 60000\n");
  // The empty profile keeps the inherited environment, and the console takes the place of the .err
  // file. --count 1 ends the run after the first key, while the script would go on waiting.
  const RcmonRun run = RunRcmon({L"--script", script.Path(), L"--count", L"1", L"--timeout", L"20"}, {}, console);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.out, "key 0x0C\n");

  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &info));
  // Room for all cells from the top left corner through the cursor's row: 80 columns with the
  // cursor in row 2 give 80 * 3 = 240. The product is formed in size_t, since the coordinates are
  // 16-bit values.
  std::wstring screen(static_cast<size_t>(info.dwSize.X) * (info.dwCursorPosition.Y + 1), L' ');
  DWORD read = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(console, screen.data(), static_cast<DWORD>(screen.size()), {0, 0}, &read));
  // The cells come as one string without line breaks, so the message is found even if it wraps at
  // the right edge.
  EXPECT_NE(screen.find(L"rcmon: waiting for keys from the remote control; press Ctrl+C to stop"), std::wstring::npos)
      << Utf8(screen);
  CloseHandle(console);
  FreeConsole();
}

}  // namespace
