// Shared by the video programs. Planes: Y in s0 at coordinate set 0, U in s1 and V in s2
// (half size) at set 1; two volume tables s3, s4 addressed (V, U, Y), blended by t = c0.x.
// De-interlacing: c1 = (source rows, 1 / source rows), c2 = (field offset, row offset).
// Chroma key: c3.xy = deltas, c4.xy = key U, key V.
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler3D s3;
uniform sampler3D s4;

float PlaneY() {
    return texture(s0, kv_TexCoord[0]).r;
}

// Y of one field: the two field rows around this row, interpolated.
float DeinterlacedY() {
    float r = kv_TexCoord[0].y * c[1].x + c[2].y;
    float k = floor(r / 2.0);
    float w = (r - (2.0 * k + 0.5)) / 2.0;
    float below = texture(s0, vec2(kv_TexCoord[0].x, (2.0 * k + c[2].x + 2.5) * c[1].y)).r;
    float above = texture(s0, vec2(kv_TexCoord[0].x, (2.0 * k + 0.5 + c[2].x) * c[1].y)).r;
    return w * below + (1.0 - w) * above;
}

vec3 VideoColour(float y) {
    vec3 p = vec3(texture(s2, kv_TexCoord[1]).r, texture(s1, kv_TexCoord[1]).r, y) * 0.96875 + 0.015625;
    return mix(texture(s3, p).rgb, texture(s4, p).rgb, c[0].x);
}

float ChromaKeyAlpha() {
    float u = texture(s1, kv_TexCoord[1]).r;
    float v = texture(s2, kv_TexCoord[1]).r;
    float e = abs((u - c[4].x) + (v - c[4].y)) / 2.0;
    float fade = e * c[3].y;
    return e >= c[3].x ? kv_Color.a : fade * fade * kv_Color.a;
}
