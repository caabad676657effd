// ref_window: the references the player benchmarks hold the player against, each a bare
// SDL window with an OpenGL 3.3 core context and nothing else.
//   ref_window first W H        make the window, clear, swap once, print the swap, end
//   ref_window idle W H         the same, then wait for events until closed (SIGTERM)
//   ref_window quad W H TW TH S one textured quad (a TW x TH picture with its mip levels)
//                               zooming and turning, presented every 1/60 s for S seconds
//   ref_window dialog W H DW DH  the first window, then on each click in it a second
//                               window of DW x DH drawn by SDL's software renderer, as the
//                               player's dialogs are; Esc in that one closes it
// Every swap prints "<microseconds since 1970> frame" on standard output, the stamp the
// player's frame log uses; a second window on the screen prints "<...> dialog shown".
#include <SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

namespace {

long long WallMicro() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

void Swapped(SDL_Window* window) {
    SDL_GL_SwapWindow(window);
    std::printf("%lld frame\n", WallMicro());
    std::fflush(stdout);
}

GLuint Compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

const char* kVertex = R"(#version 330 core
uniform float scale;
uniform float angle;
out vec2 uv;
void main() {
    vec2 corners[4] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(1, 1));
    vec2 p = corners[gl_VertexID];
    uv = p * 0.5 + 0.5;
    float c = cos(angle), s = sin(angle);
    gl_Position = vec4(mat2(c, s, -s, c) * p * scale, 0, 1);
})";

const char* kFragment = R"(#version 330 core
uniform sampler2D picture;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(picture, uv); })";

int Quad(SDL_Window* window, int tw, int th, double seconds) {
    std::vector<uint8_t> pixels(size_t(tw) * size_t(th) * 4);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            uint8_t* p = &pixels[(size_t(y) * size_t(tw) + size_t(x)) * 4];
            p[0] = uint8_t(x * 255 / tw);
            p[1] = uint8_t(y * 255 / th);
            p[2] = uint8_t((x ^ y) & 255);
            p[3] = 255;
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertex));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kFragment));
    glLinkProgram(program);
    glUseProgram(program);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    const GLint scale = glGetUniformLocation(program, "scale");
    const GLint angle = glGetUniformLocation(program, "angle");

    // Each frame is due one period after the previous one was due.
    const long long period = 1000000 / 60;
    const long long start = WallMicro();
    long long due = start;
    while (WallMicro() - start < (long long)(seconds * 1e6)) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) return 0;
        const double t = double(WallMicro() - start) / 1e6;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUniform1f(scale, float(1.0 + 0.1 * t));
        glUniform1f(angle, float(0.3 * t));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFlush();
        due += period;
        const long long wait = due - WallMicro();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
        else due = WallMicro();
        Swapped(window);
    }
    return 0;
}

// Waits for clicks in the first window; each opens the second window, which stays until Esc
// is pressed in it or it is closed.
int Dialogs(int width, int height) {
    SDL_Window* dialog = nullptr;
    SDL_Renderer* renderer = nullptr;
    const auto close = [&] {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (dialog) SDL_DestroyWindow(dialog);
        renderer = nullptr;
        dialog = nullptr;
    };
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_MOUSEBUTTONDOWN && !dialog) {
            dialog = SDL_CreateWindow("ref_dialog", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                      SDL_WINDOW_HIDDEN);
            renderer = dialog ? SDL_CreateRenderer(dialog, -1, SDL_RENDERER_SOFTWARE) : nullptr;
            if (!renderer) {
                std::fprintf(stderr, "ref_window: %s\n", SDL_GetError());
                close();
                return 3;
            }
            // As in the player: the stamp once the first picture is presented, which waits
            // for the X server to have taken it and the mapping before it.
            SDL_ShowWindow(dialog);
            SDL_SetRenderDrawColor(renderer, 240, 240, 240, 255);
            SDL_RenderClear(renderer);
            SDL_RenderPresent(renderer);
            std::printf("%lld dialog shown\n", WallMicro());
            std::fflush(stdout);
        } else if (dialog && ((event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE &&
                               event.key.windowID == SDL_GetWindowID(dialog)) ||
                              (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                               event.window.windowID == SDL_GetWindowID(dialog)))) {
            close();
        }
    }
    close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: ref_window first|idle|quad|dialog W H [TW TH SECONDS | DW DH]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "ref_window: %s\n", SDL_GetError());
        return 3;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("ref_window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                          height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "ref_window: %s\n", SDL_GetError());
        return 3;
    }
    SDL_GL_SetSwapInterval(0);
    glViewport(0, 0, width, height);
    glClearColor(0.2f, 0.3f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Swapped(window);
    int result = 0;
    if (mode == "idle") {
        SDL_Event event;
        while (SDL_WaitEvent(&event))
            if (event.type == SDL_QUIT) break;
    } else if (mode == "quad" && argc >= 7) {
        result = Quad(window, std::atoi(argv[4]), std::atoi(argv[5]), std::atof(argv[6]));
    } else if (mode == "dialog" && argc >= 6) {
        result = Dialogs(std::atoi(argv[4]), std::atoi(argv[5]));
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return result;
}
