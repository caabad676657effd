// De-interlaced and chroma-keyed.
#include "video.glsl"

void main() {
    kv_FragColor = vec4(VideoColour(DeinterlacedY()), ChromaKeyAlpha());
}
