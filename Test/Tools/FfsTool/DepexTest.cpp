// Dependency expressions compiled to the DXE_DEPEX opcode stream.
#include <gtest/gtest.h>

#include <string>

#include "FfsTool/Depex.hpp"

namespace quarn::ffs {
namespace {

// Compiles dependency expressions with CompileDxeDepex and compares the result byte for byte with
// an expected stream. The fixture supplies three GUIDs, the name table that the compiler looks
// names up in, and helpers that build the expected bytes, each GUID operand being one push opcode
// followed by 16 GUID bytes. The parameterised suite at the end reuses the same table for
// expressions that must be refused with an FfsError.
class DepexCompiler : public ::testing::Test {
 protected:
  const package::Guid a_ = package::ParseGuidText("98C694AF-5A49-4D60-A95B-E00FF1EEE853");
  const package::Guid b_ = package::ParseGuidText("37CB82B0-F294-4BB3-804D-762F1592B2FA");
  const package::Guid c_ = package::ParseGuidText("00000001-0002-0003-0405-060708090A0B");
  // Copies the three GUIDs above, so it has to stay declared after them: members are initialised
  // in declaration order.
  const ProtocolGuids protocols_{{"gA", a_}, {"gB", b_}, {"gC", c_}};

  static Bytes Push(const package::Guid& guid) {
    Bytes out{static_cast<std::uint8_t>(DepexOpcode::Push)};
    const auto bytes = guid.StorageBytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
  }
  static Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }
};

// Opcodes are written as plain numbers here, so an emitted AND, TRUE or END with another value
// fails the comparison.
constexpr std::uint8_t kAnd = 0x03;
constexpr std::uint8_t kTrue = 0x06;
constexpr std::uint8_t kEnd = 0x08;

// The empty name table shows that TRUE needs no lookup, and the second call that surrounding
// blanks and a newline add nothing to the stream.
TEST_F(DepexCompiler, TrueIsTrueThenEnd) {
  EXPECT_EQ(CompileDxeDepex("TRUE", {}), (Bytes{kTrue, kEnd}));
  EXPECT_EQ(CompileDxeDepex("  TRUE \n", {}), (Bytes{kTrue, kEnd}));
}

TEST_F(DepexCompiler, OneProtocolIsPushedByItsGuidBytes) {
  EXPECT_EQ(CompileDxeDepex("gA", protocols_), Concat({Push(a_), {kEnd}}));
}

// Operands come before their operator, and chains group from the left: c, a, AND, b, AND, END.
// With 17 bytes per push, the three-name stream is 54 bytes long. The line break inside the second
// expression counts as ordinary white space.
TEST_F(DepexCompiler, AndChainsArePostfix) {
  EXPECT_EQ(CompileDxeDepex("gA AND gB", protocols_), Concat({Push(a_), Push(b_), {kAnd, kEnd}}));
  EXPECT_EQ(CompileDxeDepex("gC AND\n gA AND gB", protocols_),
            Concat({Push(c_), Push(a_), {kAnd}, Push(b_), {kAnd, kEnd}}));
}

struct UnsupportedCase {
  const char* name;
  const char* expression;
  const char* why;
  friend void PrintTo(const UnsupportedCase& c, std::ostream* os) { *os << '\'' << c.expression << '\''; }
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DepexRejects : public DepexCompiler, public ::testing::WithParamInterface<UnsupportedCase> {};

TEST_P(DepexRejects, NamingTheExpressionAndTheWord) {
  const std::string expression = GetParam().expression;
  try {
    CompileDxeDepex(expression, protocols_);
    FAIL() << "compiled '" << expression << "'";
  } catch (const FfsError& error) {
    const std::string message = error.what();
    // rfind with start position 0 can match only at the beginning, which makes this a prefix
    // check.
    EXPECT_EQ(message.rfind("unsupported depex '", 0), 0u) << message;
    EXPECT_NE(message.find(GetParam().why), std::string::npos) << message;
    EXPECT_NE(message.find("(supported: TRUE, or protocol GUID names joined by AND)"), std::string::npos);
  }
}

// The wording depends on where the word stands. NOT in front of a name is an unsupported operator,
// while OR after a name is reported as standing where AND or the end belongs. TRUE is valid only
// as the whole expression, so "TRUE AND gA" fails on its first word.
INSTANTIATE_TEST_SUITE_P(
    Expressions, DepexRejects,
    ::testing::Values(UnsupportedCase{"Empty", "", "the expression is empty"},
                      UnsupportedCase{"False", "FALSE", "operator FALSE is not supported"},
                      UnsupportedCase{"Or", "gA OR gB", "'OR' where AND or the end was expected"},
                      UnsupportedCase{"Not", "NOT gA", "operator NOT is not supported"},
                      UnsupportedCase{"Before", "BEFORE gA", "operator BEFORE is not supported"},
                      UnsupportedCase{"After", "AFTER gA", "operator AFTER is not supported"},
                      UnsupportedCase{"Sor", "SOR gA", "operator SOR is not supported"},
                      UnsupportedCase{"Parenthesized", "(gA)", "'(' where a protocol GUID name was expected"},
                      UnsupportedCase{"ParenthesizedOperand", "gA AND (gB)", "'(' where a protocol GUID name was expected"},
                      UnsupportedCase{"TrailingAnd", "gA AND", "it ends in AND"},
                      UnsupportedCase{"LeadingAnd", "AND gA", "'AND' where a protocol GUID name was expected"},
                      UnsupportedCase{"MissingAnd", "gA gB", "'gB' where AND or the end was expected"},
                      UnsupportedCase{"TrueInChain", "TRUE AND gA", "'TRUE' where a protocol GUID name was expected"},
                      UnsupportedCase{"UnknownName", "gA AND gMissing",
                                      "'gMissing' is not a protocol declared in the [Protocols] of any .dec given"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarn::ffs
