// Smoothed pixels: each pixel keeps a crisp body and only the window pixel that straddles its edge
// blends with the neighbour, so a picture scaled by an uneven factor shows no doubled rows or
// columns and no blur. The screen textures are filtered linearly under this shader.
in_F vec2 ex_UV;
in_F vec4 ex_color;

uniform sampler2D texDiffuse;
uniform vec2 textureSize;
uniform vec2 pixelSize;
uniform vec2 viewSize;
uniform float screenDim;

void main()
{
    vec2 scale  = max(viewSize / pixelSize, vec2(1.0));
    vec2 texel  = ex_UV * textureSize;
    vec2 centre = floor(texel) + 0.5;
    vec2 offset = texel - centre;
    // The flat body of a pixel, in texels from its centre; beyond it the sample slides towards the
    // edge, reaching it (an even mix of both pixels) exactly on the boundary.
    vec2 body   = 0.5 - 0.5 / scale;
    vec2 slide  = sign(offset) * clamp((abs(offset) - body) * scale, 0.0, 0.5);
    // Never blend with the unused texels beyond the screen's last row and column.
    vec2 pos    = clamp(centre + slide, vec2(0.5), pixelSize - 0.5);

    gl_FragColor = vec4(texture2D(texDiffuse, pos / textureSize).rgb * screenDim, 1.0);
}
