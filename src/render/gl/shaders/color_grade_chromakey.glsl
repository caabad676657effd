// A video frame's planes through the colour tables, the key colour made transparent.
#include "video.glsl"

void main() {
    kv_FragColor = vec4(VideoColour(PlaneY()), ChromaKeyAlpha());
}
