#pragma once
// TEffectProp: one transition description of the project, read through the show's effect
// manager. Two forms:
//  - a reference: the object has a "ref" key and the effect's name is its value; keys the
//    object lacks come from the show's definition of that name, else from the show's list;
//  - an inline definition: the effect's name is the object's class text.
// Names compare without regard to case. A small value: copy it freely while the manager lives.

#include <optional>
#include <string>
#include <string_view>

namespace kv {

class TIniObject;
class TKVLEffectManager;

class TEffectProp {
public:
    TEffectProp(const TIniObject& object, const TKVLEffectManager& manager)
        : object_(&object), manager_(&manager) {}

    const TIniObject& Object() const { return *object_; }
    bool IsReference() const;
    std::string GetName() const;
    // The value of a key as the description's form finds it; nullopt when missing.
    std::optional<std::string> GetValue(std::string_view key) const;
    // The number of a key (ms, smoothness, ...), or def when missing or unreadable.
    double GetNumber(std::string_view key, double def) const;
    // A key read as a flag ("1" or "0"), or def when missing or unreadable.
    bool GetChecked(std::string_view key, bool def = false) const;
    // The description's duration in ms (>= 0): see the manager for the show's default.
    double GetTime() const;
    // The object that holds the description's own keys: the show's definition of a
    // referenced name, or the object itself (inline, or a name the show does not define).
    const TIniObject& Definition() const;

private:
    const TIniObject* object_;
    const TKVLEffectManager* manager_;
};

}  // namespace kv
