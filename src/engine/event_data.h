#pragma once
// The records that travel between the user interface and the engine: the notification
// (TKvlEventData) and the payloads of the open/position and pause requests.

#include <cstdint>
#include <string>
#include <vector>

#include "config/ini.h"
#include "foundation/ref_ptr.h"
#include "package/file_accessor.h"

namespace kv {

// Engine -> user interface. Times in the data are whole milliseconds in 64 bits, so a show
// that repeats for weeks reports its position without wrapping.
struct TKvlEventData {
    int32_t code = 0;
    std::vector<int64_t> data;
    std::string text;         // the action text of code 12 (empty when none)
    TRef<TRefObject> object;  // the grabbed frame of code 14; freed with the event

    // data[i], or 0 when the event carries fewer values.
    int64_t Data(size_t i) const { return i < data.size() ? data[i] : 0; }
};

// Payload of request 102: open a show (with a project), or only set a position (without).
class TOpenParams : public TRefObject {
public:
    bool pause = false;  // the pause state to apply once the request is processed
    int32_t request_id = 0;
    TRef<TFileAccessor> files;
    TRef<TIniFile> project;
    double start_time = 0;  // ms

    bool IsOpen() const { return bool(project); }
    // A copy that takes the accessor and the project over from this one.
    TRef<TOpenParams> Clone();

protected:
    void Dispose() override;
};

// Payload of request 103.
class TModeData : public TRefObject {
public:
    explicit TModeData(bool pause) : pause(pause) {}
    const bool pause;
};

// Payload of the volume request: the volume the show plays at (0..1).
class TVolumeData : public TRefObject {
public:
    explicit TVolumeData(float volume) : volume(volume) {}
    const float volume;
};

}  // namespace kv
