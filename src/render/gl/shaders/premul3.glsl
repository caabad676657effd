// Content (s1, premultiplied) through a mask (s0): the mask's brightest channel is the
// alpha, and grey mask pixels leave the content's colour as it is.
uniform sampler2D s0;
uniform sampler2D s1;

void main() {
    vec4 mask = texture(s0, kv_TexCoord[0]);
    vec4 content = texture(s1, kv_TexCoord[1]);
    float g = (1.0 - abs(mask.r - mask.g)) * (1.0 - abs(mask.g - mask.b)) * (1.0 - abs(mask.b - mask.r));
    vec4 m = vec4(g + (1.0 - g) * mask.rgb, max(mask.r, max(mask.g, mask.b)));
    vec4 k = content * m;
    kv_FragColor = vec4(k.rgb / max(content.a, 1.0 / 255.0), k.a * kv_Color.a);
}
