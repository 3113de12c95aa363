// Plain pixels: every screen pixel is its texel as it is, scaled only by the brightness factor.
in_F vec2 ex_UV;
in_F vec4 ex_color;

uniform sampler2D texDiffuse;
uniform float screenDim;

void main()
{
    gl_FragColor = vec4(texture2D(texDiffuse, ex_UV).rgb * screenDim, 1.0);
}
