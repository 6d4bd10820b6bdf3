/*
 * Converts a LineState to and from JSON, with one table of keys deciding which names exist, what
 * kind of value each takes and which member it fills. Input from a file goes through the strict
 * reader, then lineStateFromJson, which checks and assigns key by key. Name and text pairs are
 * first turned into a JSON object of the same shape. Functions that can fail answer with an error
 * text, empty on success, and write their result only once the whole input has passed.
 */
#include "sandbox/LineState.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <fstream>
#include <variant>

#include "sandbox/JsonText.h"

namespace sandbox {
namespace {

// The alternative held in `member` is also the key's kind: check, assign and the text conversion
// branch on it, so no separate type tag has to be kept in step.
struct Key {
  const char* name;
  std::variant<int LineState::*, bool LineState::*, std::string LineState::*> member;
  // INT_MIN means no lower bound, and numberWanted then leaves the bound out of its message.
  int minimum = INT_MIN;  // for numbers
  std::vector<std::string> choices = {};  // for texts: the values allowed (empty: any)
};

// Built once, on the first call, and constant afterwards, so the pointers findKey hands out stay
// valid. The order here is the order of lineStateKeys and of the list in unknownKey.
const std::vector<Key>& keys() {
  static const std::vector<Key> kKeys = {
      {"upstream_kbps", &LineState::upstreamKbps, 0},
      {"downstream_kbps", &LineState::downstreamKbps, 0},
      {"max_upstream_kbps", &LineState::maxUpstreamKbps, 0},
      {"max_downstream_kbps", &LineState::maxDownstreamKbps, 0},
      {"can_upgrade", &LineState::canUpgrade},
      {"upgrade_refused", &LineState::upgradeRefusedCode},
      {"upgrade_refused_message", &LineState::upgradeRefusedMessage},
      {"trials_left", &LineState::trialsLeft, 0},
      {"trials_per_day", &LineState::trialsPerDay, 0},
      {"trial_minutes", &LineState::tryDurationMinutes, 0},
      {"upgraded", &LineState::upgraded},
      {"holder_client_type", &LineState::holderClientType},
      {"dial_account", &LineState::dialAccount},
      {"province", &LineState::province},
      {"province_name", &LineState::provinceName},
      {"sp", &LineState::sp},
      {"sp_name", &LineState::spName},
      {"log_level", &LineState::logLevel, -1},
      {"log_valid_start", &LineState::logValidStart},
      {"log_valid_end", &LineState::logValidEnd},
      {"renewal_show", &LineState::renewalIsShow},
      {"renewal_tip", &LineState::renewalTip},
      {"bound_to_another_account", &LineState::boundToAnotherAccount},
      {"unbind_error", &LineState::unbindErrorCode},
      {"unbind_error_message", &LineState::unbindErrorMessage},
      {"web_login_answer", &LineState::webLoginAnswer, INT_MIN, {"grant", "userid_only", "refuse", "no_answer"}},
  };
  return kKeys;
}

const Key* findKey(const std::string& name) {
  for (const Key& k : keys())
    if (name == k.name) return &k;
  return nullptr;
}

std::string unknownKey(const std::string& name) {
  std::string list;
  for (const Key& k : keys()) list += (list.empty() ? "" : ", ") + std::string(k.name);
  return "unknown key \"" + name + "\" (the keys: " + list + ")";
}

std::string numberWanted(const Key& k) {
  std::string what = "\"" + std::string(k.name) + "\" takes a whole number";
  if (k.minimum != INT_MIN) what += " of at least " + std::to_string(k.minimum);
  return what;
}

// Checks `value` against the key's kind; the empty text when it fits.
std::string check(const Key& k, const Json::Value& value) {
  // JsonCpp's isInt also tests the range: 3000000000 is refused here, so asInt below cannot throw.
  if (std::holds_alternative<int LineState::*>(k.member)) {
    if (!value.isInt()) return numberWanted(k) + ", not " + compactJson(value);
    if (value.asInt() < k.minimum) return numberWanted(k) + ", not " + compactJson(value);
  } else if (std::holds_alternative<bool LineState::*>(k.member)) {
    if (!value.isBool()) return "\"" + std::string(k.name) + "\" takes true or false, not " + compactJson(value);
  } else if (!value.isString()) {
    return "\"" + std::string(k.name) + "\" takes a text, not " + compactJson(value);
  } else if (!k.choices.empty() &&
             std::find(k.choices.begin(), k.choices.end(), value.asString()) == k.choices.end()) {
    std::string list;
    for (const auto& c : k.choices) list += (list.empty() ? "" : ", ") + c;
    return "\"" + std::string(k.name) + "\" takes one of " + list + ", not " + compactJson(value);
  }
  return {};
}

// Call only after check has passed the same key and value; JsonCpp's as... calls may convert
// another kind silently or throw.
void assign(const Key& k, const Json::Value& value, LineState& state) {
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(state.*member)>;
        // The lambda is compiled for each member type, so the choice must be made at compile time:
        // a plain if would also try to assign a string to an int.
        if constexpr (std::is_same_v<T, int>) state.*member = value.asInt();
        else if constexpr (std::is_same_v<T, bool>) state.*member = value.asBool();
        else state.*member = value.asString();
      },
      k.member);
}

}  // namespace

std::vector<std::string> lineStateKeys() {
  std::vector<std::string> names;
  for (const Key& k : keys()) names.emplace_back(k.name);
  return names;
}

Json::Value lineStateToJson(const LineState& state) {
  Json::Value v(Json::objectValue);
  for (const Key& k : keys()) {
    std::visit([&](auto member) { v[k.name] = state.*member; }, k.member);
  }
  return v;
}

std::string lineStateFromJson(const Json::Value& object, LineState& state) {
  if (!object.isObject()) return "a line state is a JSON object of keys, not " + compactJson(object);
  // Work goes on in a copy, so a bad key after several good ones leaves `state` as it was. Keys
  // absent from the object keep their current values, and an empty object changes nothing.
  LineState changed = state;
  for (const std::string& name : object.getMemberNames()) {
    const Key* k = findKey(name);
    if (!k) return unknownKey(name);
    if (std::string error = check(*k, object[name]); !error.empty()) return error;
    assign(*k, object[name], changed);
  }
  state = changed;
  return {};
}

std::string lineStateJsonFromTexts(const std::map<std::string, std::string>& texts, Json::Value& object) {
  Json::Value out(Json::objectValue);
  for (const auto& [name, text] : texts) {
    const Key* k = findKey(name);
    if (!k) return unknownKey(name);
    if (std::holds_alternative<int LineState::*>(k->member)) {
      int n = 0;
      // from_chars takes no leading space or "+", and stops at the first character that does not
      // belong: "12x" parses as 12 but `end` falls short of the text's end, so it is refused.
      // Overflow shows in `ec`.
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < k->minimum)
        return numberWanted(*k) + ", not \"" + text + "\"";
      out[name] = n;
    } else if (std::holds_alternative<bool LineState::*>(k->member)) {
      if (text == "true" || text == "1") out[name] = true;
      else if (text == "false" || text == "0") out[name] = false;
      else return "\"" + name + "\" takes true or false, not \"" + text + "\"";
    } else {
      // Allowed choices are not compared here; check does that when the object reaches
      // lineStateFromJson.
      out[name] = text;
    }
  }
  // Replaces whatever `object` held rather than merging into it.
  object = out;
  return {};
}

std::string readLineStateFile(const std::string& path, LineState& state) {
  constexpr std::streamsize kMaxBytes = 1 << 20;
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read the state file " + path;
  // One byte more than the limit is asked for, so a file of exactly 1,048,576 bytes passes while a
  // longer one shows itself by filling the extra byte.
  std::string text(static_cast<std::size_t>(kMaxBytes) + 1, '\0');
  in.read(text.data(), kMaxBytes + 1);
  // A file shorter than the buffer sets eofbit and failbit, which is the normal case, so only
  // badbit counts as a failure; gcount then gives the real length.
  if (in.bad()) return "cannot read the state file " + path;
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (static_cast<std::streamsize>(text.size()) > kMaxBytes) return "the state file " + path + " is larger than 1 MiB";

  Json::Value root;
  std::string errors;
  if (!readStrictJson(text, root, &errors)) return "the state file " + path + " is not JSON: " + errors;
  if (std::string error = lineStateFromJson(root, state); !error.empty()) return "the state file " + path + ": " + error;
  return {};
}

}  // namespace sandbox
