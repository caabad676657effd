#version 330 core
// What every built-in pixel program receives: the interpolated vertex colour (v), the
// texture-coordinate sets t0...t7 and the constant registers c0...c31. Stage N's texture is
// the sampler named sN.
in vec4 kv_Color;
in vec2 kv_TexCoord[8];
out vec4 kv_FragColor;
uniform vec4 c[32];
