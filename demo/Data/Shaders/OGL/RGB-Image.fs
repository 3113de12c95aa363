// Still images: the whole 1024 x 512 image texture over the picture, scaled by the brightness
// factor that the image fades drive.
in_F vec2 ex_UV;
in_F vec4 ex_color;

uniform sampler2D texDiffuse;
uniform float screenDim;

void main()
{
    gl_FragColor = vec4(texture2D(texDiffuse, ex_UV).rgb * screenDim, 1.0);
}
