// The desktop render device's screen shaders: the list built from the shader files (with the mods'
// shaders between the engine's own and the video and image ones), and a plain pair when none builds.
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/RenderDeviceGLFWLocal.hpp"

#include <cstdio>
#include <cstring>
#include <GL/glew.h>
#include <GLFW/glfw3.h>

using namespace Zelk;

namespace
{

const GLchar *const shaderPrelude[2] = {
    "#version 110\n#define in_V attribute\n#define out varying\n#define in_F varying\n",
    "#define VANTOR_REV02 (1)\n",
};

const GLchar *const backupVertexShader = "\nin_V vec3 in_pos;\nin_V vec2 in_UV;\nout vec4 ex_color;\nout vec2 ex_UV;\n\nvoid main()\n{\n    gl_Position = vec4(in_pos, 1.0);\n    ex_color    = vec4(1.0);\n    ex_UV       = in_UV;\n}\n";
const GLchar *const backupFragmentShader = "\nin_F vec2 ex_UV;\nin_F vec4 ex_color;\n\nuniform sampler2D texDiffuse;\n\nvoid main()\n{\n    gl_FragColor = texture2D(texDiffuse, ex_UV);\n}\n";

// Reads a game file whole into the temporary pool with a terminating zero. *text stays null when the
// file is missing or the pool cannot hold it.
void ReadShaderText(const char *path, char **text)
{
    *text = nullptr;
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB))
        return;
    if (info.fileSize >= 0 && info.fileSize < 0x7FFFFFFF)
        AllocateStorage(text, (uint32)info.fileSize + 1, DATASET_TMP, true);
    if (*text) {
        ReadBytes(&info, *text, info.fileSize);
        (*text)[info.fileSize] = 0;
    }
    CloseFile(&info);
}

// Compiles one stage from the two prelude strings and the text; the info log is returned in log
// (0x1000 bytes) when compiling fails.
GLuint CompileShaderText(GLenum type, const char *text, bool32 *compiled, char *log)
{
    const GLchar *sources[3] = { shaderPrelude[0], shaderPrelude[1], text };
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 3, sources, nullptr);
    glCompileShader(shader);

    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    *compiled = status == GL_TRUE;
    if (!*compiled) {
        log[0] = 0;
        glGetShaderInfoLog(shader, 0x1000, nullptr, log);
        log[0xFFF] = 0;
    }
    return shader;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Screen shaders

void RenderDevice::LoadShader(const char *name, bool32 linear)
{
    if (!name || !glReady)
        return;
    for (int32 s = 0; s < shaderCount && s < SHADER_COUNT; ++s) {
        if (!strcmp(shaderList[s].name, name))
            return;
    }
    if (shaderCount < 0 || shaderCount >= SHADER_COUNT)
        return;

    // The entry is counted only once the program links, so after a failure the next call reuses it.
    ShaderEntry *shader = &shaderList[shaderCount];
    strncpy(shader->name, name, sizeof(shader->name) - 1);
    shader->name[sizeof(shader->name) - 1] = 0;

    static char infoLog[0x1000];
    bool32 compiled = false;

    char *text = nullptr;
    ReadShaderText("Data/Shaders/OGL/None.vs", &text);
    if (!text)
        return;
    GLuint vertex = CompileShaderText(GL_VERTEX_SHADER, text, &compiled, infoLog);
    RemoveStorageEntry(&text);
    if (!compiled) {
        PrintLog(PRINT_NORMAL, "Vertex shader compiling failed:\n%s", infoLog);
        glDeleteShader(vertex);
        return;
    }

    char path[0x100];
    snprintf(path, sizeof(path), "Data/Shaders/OGL/%s.fs", name);
    ReadShaderText(path, &text);
    if (!text) {
        glDeleteShader(vertex);
        return;
    }
    GLuint fragment = CompileShaderText(GL_FRAGMENT_SHADER, text, &compiled, infoLog);
    RemoveStorageEntry(&text);
    if (!compiled) {
        PrintLog(PRINT_NORMAL, "Fragment shader compiling failed:\n%s", infoLog);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return;
    }

    shader->linear = linear ? 1 : 0;
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, 0, "in_pos");
    glBindAttribLocation(program, 1, "in_UV");
    glLinkProgram(program);

    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (linked != GL_TRUE) {
        infoLog[0] = 0;
        glGetProgramInfoLog(program, sizeof(infoLog), nullptr, infoLog);
        infoLog[sizeof(infoLog) - 1] = 0;
        PrintLog(PRINT_NORMAL, "OpenGL shader linking failed:\n%s", infoLog);
        glDeleteProgram(program);
        return;
    }

    shader->programID = program;
    ++shaderCount;
}

bool32 RenderDevice::InitShaders()
{
    if (!glReady)
        return true;

    // The list is rebuilt from the start; programs of an earlier build on this context go first.
    int32 oldCount = ClampValue(shaderCount, 0, SHADER_COUNT);
    for (int32 s = 0; s < oldCount; ++s) {
        if (shaderList[s].programID)
            glDeleteProgram(shaderList[s].programID);
        shaderList[s].programID = 0;
    }
    videoSettings.shaderSupport = 1;
    shaderCount = 0;

    LoadShader("None", false);
    LoadShader("Clean", true);
    LoadShader("CRT-Pallum", true);
    LoadShader("CRT-Pallum64", true);

    if (graphicsHooks.raiseShaderLoad)
        graphicsHooks.raiseShaderLoad();
    userShaderCount = shaderCount;

    LoadShader("YUV-420", true);
    LoadShader("YUV-422", true);
    LoadShader("YUV-444", true);
    LoadShader("RGB-Image", true);

    if (!shaderCount) {
        // No shader file could be built: a plain textured pair keeps the picture visible, and stays
        // current for good (the uniforms and the program are never touched while shaderSupport is 0).
        videoSettings.shaderSupport = 0;
        shaderCount = 1;

        static char infoLog[0x1000];
        GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
        const GLchar *vertexSources[3] = { shaderPrelude[0], shaderPrelude[1], backupVertexShader };
        glShaderSource(vertex, 3, vertexSources, nullptr);
        glCompileShader(vertex);
        GLint status = GL_FALSE;
        glGetShaderiv(vertex, GL_COMPILE_STATUS, &status);
        if (status != GL_TRUE) {
            infoLog[0] = 0;
            glGetShaderInfoLog(vertex, sizeof(infoLog), nullptr, infoLog);
            PrintLog(PRINT_NORMAL, "BACKUP vertex shader compiling failed:\n%s", infoLog);
        }

        GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
        const GLchar *fragmentSources[3] = { shaderPrelude[0], shaderPrelude[1], backupFragmentShader };
        glShaderSource(fragment, 3, fragmentSources, nullptr);
        glCompileShader(fragment);
        status = GL_FALSE;
        glGetShaderiv(fragment, GL_COMPILE_STATUS, &status);
        if (status != GL_TRUE) {
            infoLog[0] = 0;
            glGetShaderInfoLog(fragment, sizeof(infoLog), nullptr, infoLog);
            PrintLog(PRINT_NORMAL, "BACKUP fragment shader compiling failed:\n%s", infoLog);
        }

        ShaderEntry *shader = &shaderList[0];
        shader->programID = glCreateProgram();
        glAttachShader(shader->programID, vertex);
        glAttachShader(shader->programID, fragment);
        glBindAttribLocation(shader->programID, 0, "in_pos");
        glBindAttribLocation(shader->programID, 1, "in_UV");
        glLinkProgram(shader->programID);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        glUseProgram(shader->programID);

        // Plain pixels, named as the plain screen shader is.
        strcpy(shader->name, "None");
        if (videoSettings.windowed)
            shader->linear = 0;
    }

    if (videoSettings.screenShader < 0 || videoSettings.screenShader >= shaderCount)
        videoSettings.screenShader = 0;

    SetLinear(shaderList[videoSettings.screenShader].linear || videoSettings.screenCount > 1);
    // The programs changed: the next frame applies the selection afresh.
    lastShaderID = -1;
    return true;
}
