// Sharpens: centre + amount * (centre - blur) per colour channel where the detail reaches
// the threshold. c0.xy = one texel in u and v, c1.x = threshold, c2.x = amount.
uniform sampler2D s0;

void main() {
    vec2 uv = kv_TexCoord[0];
    vec2 d = c[0].xy;
    vec4 centre = texture(s0, uv);
    vec4 diagonal = texture(s0, uv + vec2(-d.x, -d.y)) + texture(s0, uv + vec2(d.x, -d.y)) +
                    texture(s0, uv + vec2(-d.x, d.y)) + texture(s0, uv + vec2(d.x, d.y));
    vec4 side = texture(s0, uv + vec2(-d.x, 0.0)) + texture(s0, uv + vec2(d.x, 0.0)) +
                texture(s0, uv + vec2(0.0, -d.y)) + texture(s0, uv + vec2(0.0, d.y));
    vec3 blur = (diagonal.rgb + 2.0 * side.rgb + 4.0 * centre.rgb) / 16.0;
    vec3 detail = centre.rgb - blur;
    vec3 sharp = centre.rgb + c[2].x * detail;
    kv_FragColor = vec4(mix(centre.rgb, sharp, step(vec3(c[1].x), abs(detail))), centre.a);
}
