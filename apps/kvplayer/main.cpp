// kvplayer: plays a show.

#include "startup.h"

int main(int argc, char** argv) {
    kvplayer::InitModule(argc, argv);
    return kvplayer::Run();
}
