// Grading through two volume tables (s1, s2) blended by t = c0.x. The table coordinates map
// 0...1 onto the centres of the first and last of 32 entries.
uniform sampler2D s0;
uniform sampler3D s1;
uniform sampler3D s2;

void main() {
    vec4 k = texture(s0, kv_TexCoord[0]) * kv_Color;
    vec3 p = k.rgb * 0.96875 + 0.015625;
    // t = 0 (one table, or the start of a blend) reads the first table only.
    vec3 rgb = texture(s1, p).rgb;
    if (c[0].x > 0.0) rgb = mix(rgb, texture(s2, p).rgb, c[0].x);
    kv_FragColor = vec4(rgb, k.a);
}
