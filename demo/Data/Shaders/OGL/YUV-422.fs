// Video frames with 4:2:2 chroma. The frame sits in the top-left of the 1024 x 512 image texture and
// is as large as the screen: luma in red at every pixel, the blue and red colour differences in
// green and blue over half the width and the full height. Studio-range BT.601 to RGB.
in_F vec2 ex_UV;
in_F vec4 ex_color;

uniform sampler2D texDiffuse;
uniform vec2 pixelSize;
uniform float screenDim;

const vec2 frameSize   = vec2(1024.0, 512.0);
const vec2 chromaScale = vec2(0.5, 1.0);

vec3 studioToRGB(float y, vec2 c)
{
    float l = 1.164384 * (y - 16.0 / 255.0);
    float u = c.x - 128.0 / 255.0;
    float v = c.y - 128.0 / 255.0;
    return vec3(l + 1.596027 * v, l - 0.391762 * u - 0.812968 * v, l + 2.017232 * u);
}

void main()
{
    vec2 pixel  = ex_UV * pixelSize;
    vec2 lumaAt = clamp(pixel, vec2(0.5), pixelSize - 0.5);
    vec2 area   = pixelSize * chromaScale;
    vec2 chroAt = clamp(pixel * chromaScale, vec2(0.5), area - 0.5);

    float y  = texture2D(texDiffuse, lumaAt / frameSize).r;
    vec2 cbr = texture2D(texDiffuse, chroAt / frameSize).gb;

    gl_FragColor = vec4(clamp(studioToRGB(y, cbr), 0.0, 1.0) * screenDim, 1.0);
}
