// A video frame's planes through the colour tables.
#include "video.glsl"

void main() {
    kv_FragColor = vec4(VideoColour(PlaneY()), kv_Color.a);
}
