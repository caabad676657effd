// kvplayer: plays a show.

#include "foundation/log.h"

int main() {
    kv::WriteStartBanner();
    kv::WriteStopBanner();
    return 0;
}
