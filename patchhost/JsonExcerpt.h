// JSON from a patch file looked at without trusting its depth or its size: the nesting check
// that runs before the parser, and the short quotes of values and parse errors that error
// messages give.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Whether text opens more than limit brackets inside each other, outside strings. Looks at the
// bytes only, so it can run before the parser or anything else that recurses.
bool jsonNestedDeeperThan(std::string_view text, int limit);

// value as compact JSON, cut after kQuotedLength characters with "..." marking the cut. Costs
// no more than the characters shown, whatever the value's depth or size.
std::string jsonExcerpt(const nlohmann::ordered_json& value);

// A parse error's message with the token it quotes cut to its last kQuotedLength characters,
// where the error is.
std::string parseErrorExcerpt(const std::string& message);
