// A video frame's planes through the colour tables, one field de-interlaced.
#include "video.glsl"

void main() {
    kv_FragColor = vec4(VideoColour(DeinterlacedY()), kv_Color.a);
}
