// The product of two premultiplied textures, back to straight colour. A texel without
// alpha divides by 1/255, not by zero, so it stays black.
uniform sampler2D s0;
uniform sampler2D s1;

void main() {
    vec4 k = texture(s0, kv_TexCoord[0]) * texture(s1, kv_TexCoord[1]);
    kv_FragColor = vec4(k.rgb / max(k.a, 1.0 / 255.0), k.a * kv_Color.a);
}
