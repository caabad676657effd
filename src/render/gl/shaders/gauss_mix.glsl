// The blurred picture (Small, s1 at set 1) over the sharp one (Big, s0 at set 0) by c0.x.
uniform sampler2D s0;
uniform sampler2D s1;

void main() {
    float a = c[0].x;
    kv_FragColor = a * texture(s1, kv_TexCoord[1]) + (1.0 - a) * texture(s0, kv_TexCoord[0]);
}
