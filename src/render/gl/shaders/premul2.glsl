// s0 times s1 made straight (its colour divided by its alpha, at least 1/255).
uniform sampler2D s0;
uniform sampler2D s1;

void main() {
    vec4 s = texture(s1, kv_TexCoord[1]);
    vec4 m = vec4(s.rgb / max(s.a, 1.0 / 255.0), s.a);
    vec4 k = texture(s0, kv_TexCoord[0]) * m;
    kv_FragColor = vec4(k.rgb, k.a * kv_Color.a);
}
