/*
 * Copies and frees the open request's payload: Clone moves the file accessor and project into the
 * copy, and Dispose drops both before the base disposal.
 */
#include "engine/event_data.h"

#include <utility>

namespace kv {

TRef<TOpenParams> TOpenParams::Clone() {
    auto copy = MakeRef<TOpenParams>();
    copy->pause = pause;
    copy->request_id = request_id;
    copy->files = std::move(files);
    copy->project = std::move(project);
    copy->start_time = start_time;
    return copy;
}

void TOpenParams::Dispose() {
    files.reset();
    project.reset();
    TRefObject::Dispose();
}

}  // namespace kv
