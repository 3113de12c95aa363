// A CRT look: every screen row is drawn as a beam, brightest along its centre and wider for bright
// colours, with the neighbouring row's beam filling the gap; a fine three-colour mask runs over the
// window's columns. The light is added up in linear space. At a scale of 1:1 the picture is left
// plain, since there is no room for beam lines.
in_F vec2 ex_UV;
in_F vec4 ex_color;

uniform sampler2D texDiffuse;
uniform vec2 textureSize;
uniform vec2 pixelSize;
uniform vec2 viewSize;
uniform float screenDim;

vec3 rowColour(float x, float row)
{
    vec2 pos = clamp(vec2(x, row), vec2(0.5), pixelSize - 0.5);
    vec3 c   = texture2D(texDiffuse, pos / textureSize).rgb;
    return c * c;
}

vec3 beam(vec3 light, float dist)
{
    float luma  = dot(light, vec3(0.299, 0.587, 0.114));
    float width = mix(0.28, 0.46, luma);
    float d     = dist / width;
    return light * exp(-0.5 * d * d);
}

void main()
{
    vec2 scale = max(viewSize / pixelSize, vec2(1.0));
    vec2 texel = ex_UV * textureSize;

    // Across a row: crisp pixels with blended edges.
    float cx   = floor(texel.x) + 0.5;
    float ox   = texel.x - cx;
    float body = 0.5 - 0.5 / scale.x;
    float x    = cx + sign(ox) * clamp((abs(ox) - body) * scale.x, 0.0, 0.5);

    // Down the picture: this fragment's row, and the nearer neighbour row.
    float row  = floor(texel.y) + 0.5;
    float dy   = texel.y - row;
    float side = dy < 0.0 ? -1.0 : 1.0;

    vec3 plain = rowColour(x, row);
    vec3 lines = beam(plain, dy) + beam(rowColour(x, row + side), 1.0 - abs(dy));
    lines *= 1.3;

    float phase = mod(floor(gl_FragCoord.x), 3.0);
    vec3 mask   = vec3(0.86);
    if (phase < 0.5)
        mask.r = 1.0;
    else if (phase < 1.5)
        mask.g = 1.0;
    else
        mask.b = 1.0;
    lines *= mask * 1.08;

    float strength = clamp(scale.y - 1.0, 0.0, 1.0);
    vec3 light     = mix(plain, lines, strength);

    gl_FragColor = vec4(sqrt(clamp(light, 0.0, 1.0)) * screenDim, 1.0);
}
