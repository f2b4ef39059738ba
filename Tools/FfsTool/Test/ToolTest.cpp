// The quarn-ffs command line: what it writes from an .inf, a .dec and an
// image, and how it fails.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "FfsTool/Fv.hpp"
#include "FfsTool/Tool.hpp"
#include "TestSupport.hpp"

namespace quarn::ffs {
namespace {

// [Depex] has to stay the last section: the UnsupportedDepex case appends a line to this text and
// relies on it joining the dependency expression.
constexpr const char* kInf =
    "[Defines]\n"
    "  BASE_NAME      = ToolDriver\n"
    "  FILE_GUID      = FE200464-343F-4CD6-8468-CA32FFDC7D5D\n"
    "  MODULE_TYPE    = DXE_DRIVER\n"
    "  VERSION_STRING = 3.1\n"
    "[Depex]\n"
    "  gToolProtocolGuid\n";

// Declares the one protocol that kInf depends on. The first test below expects this GUID in the
// file's depex section, so the two have to change together.
constexpr const char* kDec =
    "[Protocols]\n"
    "  gToolProtocolGuid = { 0x37CB82B0, 0xF294, 0x4BB3, { 0x80, 0x4D, 0x76, 0x2F, 0x15, 0x92, 0xB2, 0xFA } }\n";

// Calls RunTool in-process on inputs written to a scratch directory. GoogleTest constructs the
// fixture anew for each test, so no test sees another's files or output.
class ToolTest : public ::testing::Test {
 protected:
  // Only the three inputs are written. The output paths are merely named, so a file found there
  // later was put there by a run.
  ToolTest()
      : inf_(dir_.Write("driver.inf", kInf)),
        dec_(dir_.Write("package.dec", kDec)),
        image_(dir_.Write("driver.efi", test::MakePeImage(0x300))),
        ffs_(dir_.path() / "out.ffs"),
        fv_(dir_.path() / "out.fv") {}

  // The views point into `args`, which outlives the call. Both streams are emptied first, so after
  // several runs they hold the text of the last one alone.
  int Run(const std::vector<std::string>& args) {
    std::vector<std::string_view> views(args.begin(), args.end());
    out_.str("");
    err_.str("");
    return RunTool(views, out_, err_);
  }
  // A complete, valid command line. Each option is directly followed by its value, which Set and
  // Drop rely on to edit it.
  std::vector<std::string> Args() const {
    return {"--inf", inf_.string(), "--dec", dec_.string(), "--image", image_.string(),
            "--ffs", ffs_.string(), "--fv",  fv_.string()};
  }

  // Declared first because members are initialised in declaration order and the paths below are
  // built from it.
  test::ScratchDir dir_;
  std::filesystem::path inf_;
  std::filesystem::path dec_;
  std::filesystem::path image_;
  std::filesystem::path ffs_;
  std::filesystem::path fv_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(ToolTest, WritesTheFileAndTheVolumeHoldingIt) {
  ASSERT_EQ(Run(Args()), kExitSuccess) << err_.str();
  EXPECT_EQ(err_.str(), "");
  const Bytes file = ReadBinaryFile(ffs_, "ffs");
  const Bytes volume = ReadBinaryFile(fv_, "fv");
  // FILE_GUID FE200464-343F-4CD6-8468-CA32FFDC7D5D as firmware stores it.
  const Bytes name{0x64, 0x04, 0x20, 0xFE, 0x3F, 0x34, 0xD6, 0x4C, 0x84, 0x68, 0xCA, 0x32, 0xFF, 0xDC, 0x7D, 0x5D};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 16), name);
  EXPECT_EQ(file[kFileStateOffset], 0x07) << "the state bits themselves, for no volume in particular";
  // The volume has erase polarity 1 unless told otherwise, and holds the
  // file with its state byte inverted and nothing else changed.
  EXPECT_NE(LoadLe(volume, kVolumeAttributesOffset, 4) & fvb2::kErasePolarity, 0u);
  // The expected copy is derived from the written file, so a difference in any other byte fails
  // the comparison: 0x07 ^ 0xFF is 0xF8.
  Bytes placed = file;
  placed[kFileStateOffset] = 0xF8;
  EXPECT_TRUE(std::equal(placed.begin(), placed.end(), volume.begin() + kVolumeHeaderSize));

  const auto sections = test::ReadSections(file);
  // Stops the test here if sections are missing, since they are indexed below.
  ASSERT_EQ(sections.size(), 4u);
  // The first three GUID fields are little-endian, so 0x37CB82B0 starts with B0; the last eight
  // bytes keep their written order.
  const Bytes protocol{0xB0, 0x82, 0xCB, 0x37, 0x94, 0xF2, 0xB3, 0x4B,
                       0x80, 0x4D, 0x76, 0x2F, 0x15, 0x92, 0xB2, 0xFA};
  // PUSH (0x02) with the protocol's 16 GUID bytes, then END (0x08): 18 bytes in all.
  Bytes depex{0x02};
  depex.insert(depex.end(), protocol.begin(), protocol.end());
  depex.push_back(0x08);
  EXPECT_EQ(sections[0].body, depex);
  EXPECT_EQ(sections[1].body, ReadBinaryFile(image_, "image"));
  EXPECT_EQ(sections[2].body, EncodeUcs2("ToolDriver", "name"));
}

TEST_F(ToolTest, OutputIsTheSameForTheSameInputs) {
  ASSERT_EQ(Run(Args()), kExitSuccess) << err_.str();
  const Bytes firstFile = ReadBinaryFile(ffs_, "ffs");
  const Bytes firstVolume = ReadBinaryFile(fv_, "fv");
  // The outputs of the first run are still there, so this run also has to replace existing files.
  ASSERT_EQ(Run(Args()), kExitSuccess) << err_.str();
  EXPECT_EQ(ReadBinaryFile(ffs_, "ffs"), firstFile);
  EXPECT_EQ(ReadBinaryFile(fv_, "fv"), firstVolume);
}

// Runs the tool twice into the same paths, so the first file is read into memory before the second
// run overwrites it.
TEST_F(ToolTest, ErasePolarityZeroChangesTheVolumeAlone) {
  ASSERT_EQ(Run(Args()), kExitSuccess) << err_.str();
  const Bytes fileForPolarityOne = ReadBinaryFile(ffs_, "ffs");
  std::vector<std::string> args = Args();
  args.insert(args.end(), {"--erase-polarity", "0"});
  ASSERT_EQ(Run(args), kExitSuccess) << err_.str();
  const Bytes file = ReadBinaryFile(ffs_, "ffs");
  const Bytes volume = ReadBinaryFile(fv_, "fv");
  EXPECT_EQ(file, fileForPolarityOne);
  // The counterpart of the default case: the polarity bit has to be clear, and the file is then
  // stored without inverting its state.
  EXPECT_EQ(LoadLe(volume, kVolumeAttributesOffset, 4) & fvb2::kErasePolarity, 0u);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), volume.begin() + kVolumeHeaderSize))
      << "the state byte is stored as the file has it";
  EXPECT_EQ(volume.back(), 0x00);
}

TEST_F(ToolTest, WritesOnlyTheOutputsAskedFor) {
  // The command line is written out without --ffs; the fixture still names that path, so its
  // absence can be checked.
  ASSERT_EQ(Run({"--inf", inf_.string(), "--dec", dec_.string(), "--image", image_.string(), "--fv", fv_.string()}),
            kExitSuccess)
      << err_.str();
  EXPECT_TRUE(std::filesystem::exists(fv_));
  EXPECT_FALSE(std::filesystem::exists(ffs_));
}

TEST_F(ToolTest, HelpPrintsUsage) {
  EXPECT_EQ(Run({"--help"}), kExitSuccess);
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // test. The failure test below checks its messages the same way.
  EXPECT_EQ(out_.str().rfind("usage: quarn-ffs --inf", 0), 0u);
}

// One way to make a run fail: `prepare` breaks the valid setup in a single respect, and the other
// fields say what the tool has to answer.
struct FailureCase {
  const char* name;
  // Rewrites the fixture's arguments or files before the run.
  void (*prepare)(std::vector<std::string>& args, const test::ScratchDir& dir);
  // kExitUsage for a faulty command line, kExitFailure for a fault found in the inputs or while
  // writing.
  int exitCode;
  // A part of the expected message, searched for anywhere in the error text, so scratch directory
  // paths need not be known.
  const char* message;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// Replaces the value after the first match, or appends the pair if the option is absent, so it
// serves both for changing a default and for adding an option such as --erase-polarity. The bound
// `i + 1 < size` guarantees that a value follows and does not wrap around for an empty list.
void Set(std::vector<std::string>& args, const std::string& option, const std::string& value) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) {
      args[i + 1] = value;
      return;
    }
  }
  args.insert(args.end(), {option, value});
}

// Removes the option together with its value, since a value left behind would be a stray argument
// and fail for another reason. An absent option leaves the list unchanged without any notice.
void Drop(std::vector<std::string>& args, const std::string& option) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + 2));
      return;
    }
  }
}

// Adds the parameter through WithParamInterface because ToolTest already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class ToolFails : public ToolTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ToolFails, WithAMessageAndNoOutput) {
  std::vector<std::string> args = Args();
  // Has to come before Run, as it may write further input files into the scratch directory as well
  // as edit the arguments.
  GetParam().prepare(args, dir_);
  EXPECT_EQ(Run(args), GetParam().exitCode);
  EXPECT_EQ(err_.str().rfind("quarn-ffs: error: ", 0), 0u) << err_.str();
  EXPECT_NE(err_.str().find(GetParam().message), std::string::npos) << err_.str();
  // Neither output may be left behind. In the UnwritableOutput case --ffs points elsewhere but
  // --fv is still valid, so there this shows that no volume is written when the file cannot be.
  EXPECT_FALSE(std::filesystem::exists(ffs_));
  EXPECT_FALSE(std::filesystem::exists(fv_));
}

// The lambdas capture nothing, so they convert to the plain function pointer in FailureCase. Each
// name becomes part of a test name and so has to be unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolFails,
    ::testing::Values(
        FailureCase{"MissingInf", [](auto& a, const auto& d) { Set(a, "--inf", (d.path() / "none.inf").string()); },
                    kExitFailure, "module description (.inf) '"},
        FailureCase{"MissingImage", [](auto& a, const auto& d) { Set(a, "--image", (d.path() / "none.efi").string()); },
                    kExitFailure, "none.efi' does not exist or is not a regular file"},
        FailureCase{"MissingDec", [](auto& a, const auto& d) { Set(a, "--dec", (d.path() / "none.dec").string()); },
                    kExitFailure, "package declaration (.dec) '"},
        FailureCase{"ImageNotPe",
                    [](auto& a, const auto& d) { Set(a, "--image", d.Write("text.efi", "not an image").string()); },
                    kExitFailure, "text.efi: image is not a PE32+ file: it does not start with 'MZ'"},
        FailureCase{"MissingFileGuid",
                    [](auto& a, const auto& d) {
                      // The missing key has no line of its own, so the expected message names the
                      // file without a line number.
                      Set(a, "--inf", d.Write("n.inf", "[Defines]\n BASE_NAME = X\n MODULE_TYPE = DXE_DRIVER\n").string());
                    },
                    kExitFailure, "n.inf: [Defines] has no FILE_GUID"},
        FailureCase{"BadFileGuid",
                    [](auto& a, const auto& d) {
                      // FILE_GUID stands on the third line of this text, which is where the 3 in
                      // the expected message comes from.
                      Set(a, "--inf", d.Write("g.inf", "[Defines]\n MODULE_TYPE = DXE_DRIVER\n FILE_GUID = 1234\n").string());
                    },
                    kExitFailure, "g.inf:3: FILE_GUID: bad GUID text '1234'"},
        FailureCase{"UnsupportedDepex",
                    [](auto& a, const auto& d) {
                      // Copied into a std::string because two character pointers cannot be joined
                      // with +. The added line continues [Depex], giving the expression
                      // `gToolProtocolGuid OR gToolProtocolGuid` that the message quotes.
                      std::string inf = kInf;
                      Set(a, "--inf", d.Write("or.inf", inf + "  OR gToolProtocolGuid\n").string());
                    },
                    kExitFailure, "or.inf: [Depex]: unsupported depex 'gToolProtocolGuid OR gToolProtocolGuid'"},
        FailureCase{"ProtocolWithoutDec", [](auto& a, const auto&) { Drop(a, "--dec"); }, kExitFailure,
                    "'gToolProtocolGuid' is not a protocol declared in the [Protocols] of any .dec given"},
        FailureCase{"NoInfOption", [](auto& a, const auto&) { Drop(a, "--inf"); }, kExitUsage, "--inf is required"},
        FailureCase{"NoImageOption", [](auto& a, const auto&) { Drop(a, "--image"); }, kExitUsage,
                    "--image is required"},
        FailureCase{"NoOutputs",
                    [](auto& a, const auto&) {
                      // Both have to go, as either output alone is a valid request.
                      Drop(a, "--ffs");
                      Drop(a, "--fv");
                    },
                    kExitUsage, "nothing to write: give --ffs, --fv or both"},
        FailureCase{"OptionWithoutValue", [](auto& a, const auto&) { a.push_back("--erase-polarity"); }, kExitUsage,
                    "option --erase-polarity needs a value"},
        FailureCase{"BadPolarity", [](auto& a, const auto&) { Set(a, "--erase-polarity", "2"); }, kExitUsage,
                    "--erase-polarity must be 0 or 1, not '2'"},
        FailureCase{"PolarityWithoutVolume",
                    [](auto& a, const auto&) {
                      Drop(a, "--fv");
                      // The value 0 is itself acceptable, so the missing --fv is the only thing
                      // left to reject.
                      Set(a, "--erase-polarity", "0");
                    },
                    kExitUsage, "--erase-polarity applies to the volume alone and needs --fv"},
        FailureCase{"UnknownOption", [](auto& a, const auto&) { a.insert(a.begin(), {"--output", "x"}); }, kExitUsage,
                    "unknown option '--output'"},
        FailureCase{"OptionTwice", [](auto& a, const auto&) { a.insert(a.end(), {"--fv", "again.fv"}); }, kExitUsage,
                    "option --fv given twice"},
        FailureCase{"StrayArgument", [](auto& a, const auto&) { a.push_back("extra"); }, kExitUsage,
                    "unexpected argument 'extra'"},
        FailureCase{"UnwritableOutput",
                    [](auto& a, const auto& d) { Set(a, "--ffs", (d.path() / "no-such-dir" / "x.ffs").string()); },
                    kExitFailure, "cannot create output file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarn::ffs
