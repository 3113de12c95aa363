// Another CRT look, of a rounder consumer set: the tube face bulges (the picture curves away from
// the window's edges and its corners darken), horizontal detail is soft, the beam lines are heavier
// and the phosphors sit in a staggered slot mask. Away from 1:1 scale only.
in_F vec2 ex_UV;
in_F vec4 ex_color;

uniform sampler2D texDiffuse;
uniform vec2 textureSize;
uniform vec2 pixelSize;
uniform vec2 viewSize;
uniform float screenDim;

// Maps a position on the window's picture (0-1) to the position on the curved tube face.
vec2 tubeFace(vec2 p)
{
    vec2 c    = p * 2.0 - 1.0;
    vec2 bend = abs(c.yx) / vec2(5.5, 4.5);
    c += c * bend * bend;
    return c * 0.5 + 0.5;
}

vec3 softRow(float x, float row)
{
    float y = clamp(row, 0.5, pixelSize.y - 0.5);
    vec3 sum = vec3(0.0);
    sum += 0.25 * texture2D(texDiffuse, vec2(clamp(x - 0.6, 0.5, pixelSize.x - 0.5), y) / textureSize).rgb;
    sum += 0.50 * texture2D(texDiffuse, vec2(clamp(x, 0.5, pixelSize.x - 0.5), y) / textureSize).rgb;
    sum += 0.25 * texture2D(texDiffuse, vec2(clamp(x + 0.6, 0.5, pixelSize.x - 0.5), y) / textureSize).rgb;
    return sum * sum;
}

vec3 beam(vec3 light, float dist)
{
    float luma  = dot(light, vec3(0.299, 0.587, 0.114));
    float width = mix(0.22, 0.40, luma);
    float d     = dist / width;
    return light * exp(-0.5 * d * d);
}

void main()
{
    vec2 scale    = max(viewSize / pixelSize, vec2(1.0));
    float strength = clamp(scale.y - 1.0, 0.0, 1.0);

    vec2 picture = ex_UV * textureSize / pixelSize;
    vec2 face    = mix(picture, tubeFace(picture), strength);
    if (face.x < 0.0 || face.x > 1.0 || face.y < 0.0 || face.y > 1.0) {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }

    vec2 texel = face * pixelSize;
    float row  = floor(texel.y) + 0.5;
    float dy   = texel.y - row;
    float side = dy < 0.0 ? -1.0 : 1.0;

    vec3 plain = softRow(texel.x, row);
    vec3 lines = beam(plain, dy) + beam(softRow(texel.x, row + side), 1.0 - abs(dy));
    lines *= 1.45;

    // Slot mask: three phosphor columns, every other triad shifted down by two window rows.
    vec2 frag    = floor(gl_FragCoord.xy);
    float triad  = floor(frag.x / 3.0);
    float phase  = mod(frag.x, 3.0);
    float slot   = mod(floor((frag.y + 2.0 * mod(triad, 2.0)) / 2.0), 2.0);
    vec3 mask    = vec3(0.80);
    if (phase < 0.5)
        mask.r = 1.0;
    else if (phase < 1.5)
        mask.g = 1.0;
    else
        mask.b = 1.0;
    mask *= slot < 0.5 ? 1.0 : 0.88;
    lines *= mask * 1.15;

    vec3 light = mix(plain, lines, strength);

    // The corners of the face fall off.
    float edge = 16.0 * face.x * face.y * (1.0 - face.x) * (1.0 - face.y);
    light *= mix(1.0, pow(clamp(edge, 0.0, 1.0), 0.3), strength);

    gl_FragColor = vec4(sqrt(clamp(light, 0.0, 1.0)) * screenDim, 1.0);
}
