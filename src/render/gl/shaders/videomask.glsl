// A luminance plane as a mask: video-range Y stretched to 0...1, inverted when c0.x = 1;
// the value is the colour and, times the vertex alpha, the alpha.
uniform sampler2D s0;

void main() {
    float y = (texture(s0, kv_TexCoord[0]).b - 0.0625) * 1.16438;
    float invert = c[0].x;
    float value = invert + (1.0 - 2.0 * invert) * y;
    kv_FragColor = vec4(vec3(value), value * kv_Color.a);
}
