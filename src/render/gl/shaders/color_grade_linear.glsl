// Grading through two strips of 256 entries per channel (s1, s2) blended by t = c0.x.
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;

vec3 Lookup(sampler2D strip, vec3 q) {
    return vec3(texture(strip, vec2(q.r, 0.5)).r, texture(strip, vec2(q.g, 0.5)).g,
                texture(strip, vec2(q.b, 0.5)).b);
}

void main() {
    vec4 k = texture(s0, kv_TexCoord[0]) * kv_Color;
    vec3 q = k.rgb * 0.996094 + 0.00195312;
    // t = 0 (one table, or the start of a blend) reads the first strip only.
    vec3 rgb = Lookup(s1, q);
    if (c[0].x > 0.0) rgb = mix(rgb, Lookup(s2, q), c[0].x);
    kv_FragColor = vec4(rgb, k.a);
}
