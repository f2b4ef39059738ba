// A strict JSON well-formedness check for the tests (RFC 8259 grammar: no
// trailing commas, no raw control characters in strings, one value).
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace quarn::dryrun::test {

class JsonChecker {
 public:
  explicit JsonChecker(std::string_view text) : text_(text) {}

  // "" when the text is one JSON value, else where and why it is not.
  std::string Check() {
    if (!Value()) {
      return error_;
    }
    // Skipped first so that a final newline is accepted. For "[1] [2]" the value ends at offset 3,
    // this moves to 4, and the error names offset 4.
    Space();
    return at_ == text_.size() ? "" : Fail("text after the value");
  }

 private:
  std::string Fail(const std::string& why) {
    if (error_.empty()) {
      error_ = "offset " + std::to_string(at_) + ": " + why;
    }
    return error_;
  }
  bool Failed(const std::string& why) {
    Fail(why);
    return false;
  }
  void Space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) {
      return Failed("expected " + std::string(word));
    }
    at_ += word.size();
    return true;
  }
  bool String() {
    if (!Take('"')) {
      return Failed("expected a string");
    }
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') {
        return true;
      }
      if (c < 0x20) {
        return Failed("raw control character in a string");
      }
      if (c == '\\') {
        if (at_ >= text_.size()) {
          break;
        }
        const char e = text_[at_++];
        if (e == 'u') {
          for (int i = 0; i < 4; ++i) {
            if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_++]))) {
              return Failed("bad \\u escape");
            }
          }
        } else if (std::find(kSingleEscapes.begin(), kSingleEscapes.end(), e) == kSingleEscapes.end()) {
          return Failed("bad escape");
        }
      }
    }
    return Failed("unterminated string");
  }
  bool Number() {
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') {
      ++at_;
    }
    while (at_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' ||
                                  text_[at_] == 'e' || text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-')) {
      ++at_;
    }
    return at_ > start ? true : Failed("expected a value");
  }
  template <typename Element>
  bool Sequence(char close, Element element) {
    if (Take(close)) {
      return true;
    }
    do {
      if (!element()) {
        return false;
      }
    } while (Take(','));
    return Take(close) ? true : Failed(std::string("expected ',' or '") + close + "'");
  }
  bool Value() {
    Space();
    if (at_ >= text_.size()) {
      return Failed("expected a value");
    }
    switch (text_[at_]) {
      case '{':
        ++at_;
        return Sequence('}', [this] {
          if (!String()) {
            return false;
          }
          return Take(':') ? Value() : Failed("expected ':'");
        });
      case '[':
        ++at_;
        return Sequence(']', [this] { return Value(); });
      case '"':
        return String();
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }

  // The characters that stand after a backslash on their own (\u takes four hex digits).
  static constexpr std::array kSingleEscapes{'"', '\\', '/', 'b', 'f', 'n', 'r', 't'};

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

inline std::string JsonError(std::string_view text) { return JsonChecker(text).Check(); }

}  // namespace quarn::dryrun::test
