// Seven taps down: weights c0 = (offsets 3, 2, 1, 0), c1.x = one step in v.
uniform sampler2D s0;

vec4 Tap(vec2 uv, float offset) {
    return texture(s0, vec2(uv.x, clamp(uv.y + offset, 0.0, 1.0)));
}

void main() {
    vec2 uv = kv_TexCoord[0];
    float d = c[1].x;
    kv_FragColor = c[0].w * Tap(uv, 0.0) + c[0].z * (Tap(uv, -d) + Tap(uv, d)) +
                   c[0].y * (Tap(uv, -2.0 * d) + Tap(uv, 2.0 * d)) + c[0].x * (Tap(uv, -3.0 * d) + Tap(uv, 3.0 * d));
}
