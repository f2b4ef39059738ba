// Compiling the dependency expressions a DXE driver's .inf may carry.
#include "FfsTool/Depex.hpp"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "PackageFiles/Text.hpp"

namespace quarn::ffs {

namespace {

// Compiles a dependency expression from infix text to postfix opcodes. CompileDxeDepex splits the
// text with SplitWords, then takes words at even positions as protocol names, looked up in the
// caller's map, and requires AND at odd positions. The words in this table get their own message
// when they stand where a name belongs. Errors throw before anything is returned, so a caller does
// not receive a partial stream.
constexpr std::array<std::string_view, 6> kUnsupportedWords{"OR", "NOT", "BEFORE", "AFTER", "SOR", "FALSE"};

std::vector<std::string> SplitWords(std::string_view expression) {
  std::vector<std::string> words;
  std::string word;
  const auto flush = [&] {
    if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before the next word is
      // collected in it.
      word.clear();
    }
  };
  for (const char c : expression) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      flush();
    } else if (c == '(' || c == ')') {
      // A parenthesis ends the current word and becomes one itself, so "(A" yields "(" and "A" and
      // the error can name the parenthesis.
      flush();
      words.emplace_back(1, c);
    } else {
      word += c;
    }
  }
  flush();
  return words;
}

void Append(Bytes& out, DepexOpcode opcode) { out.push_back(static_cast<std::uint8_t>(opcode)); }

}  // namespace

Bytes CompileDxeDepex(std::string_view expression, const ProtocolGuids& protocols) {
  const std::vector<std::string> words = SplitWords(expression);
  const auto unsupported = [&](const std::string& why) {
    return FfsError("unsupported depex '" + std::string(package::TrimSpace(expression)) + "': " + why +
                    " (supported: TRUE, or protocol GUID names joined by AND)");
  };
  if (words.empty()) {
    throw unsupported("the expression is empty");
  }
  Bytes out;
  // TRUE is accepted only as the whole expression; in "TRUE AND A" it reaches the loop and is
  // rejected there.
  if (words.size() == 1 && words.front() == "TRUE") {
    Append(out, DepexOpcode::True);
    Append(out, DepexOpcode::End);
    return out;
  }
  // name (AND name)* in postfix: PUSH a, PUSH b, AND, PUSH c, AND, ..., END.
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool wantName = i % 2 == 0;
    if (!wantName) {
      if (word != "AND") {
        throw unsupported("'" + word + "' where AND or the end was expected");
      }
      continue;
    }
    for (const std::string_view keyword : kUnsupportedWords) {
      if (word == keyword) {
        throw unsupported("operator " + word + " is not supported");
      }
    }
    if (word == "TRUE" || word == "AND" || word == "(" || word == ")") {
      throw unsupported("'" + word + "' where a protocol GUID name was expected");
    }
    const auto found = protocols.find(word);
    if (found == protocols.end()) {
      throw unsupported("'" + word + "' is not a protocol declared in the [Protocols] of any .dec given");
    }
    Append(out, DepexOpcode::Push);
    AppendBytes(out, found->second.StorageBytes());
    // The first name has nothing to combine with. One name compiles to 17 + 1 = 18 bytes, two
    // names to 17 + 17 + 1 + 1 = 36.
    if (i > 0) {
      Append(out, DepexOpcode::And);
    }
  }
  // An even count puts the last word at an odd index, where the loop has already made sure it is
  // AND.
  if (words.size() % 2 == 0) {
    throw unsupported("it ends in AND");
  }
  Append(out, DepexOpcode::End);
  return out;
}

}  // namespace quarn::ffs
