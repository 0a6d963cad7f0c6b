// The GL device's shaders (GLSL 3.30 core), here so that what measures the device can draw with
// exactly the same ones.
// 2D: positions in target pixels (y down), texture coordinates 0..1, a premultiplied colour that
// multiplies the (premultiplied) texel; a plain fill samples a white texel.
// 3D: each vertex lit as the software device lights it (gfx3D.h), the nearest texel times that.
#pragma once

namespace GFXGLShaders {

inline constexpr const char* Vertex2D = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uScale;
out vec2 vUV;
out vec4 vColor;
void main() {
   gl_Position = vec4(aPos.x * uScale.x - 1.0, aPos.y * uScale.y - 1.0, 0.0, 1.0);
   vUV = aUV;
   vColor = aColor;
}
)";

inline constexpr const char* Fragment2D = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
   fragColor = texture(uTex, vUV) * vColor;
}
)";

inline constexpr const char* Vertex3D = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
uniform mat4 uMVP;
uniform mat3 uNormalMat;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec4 uColor;
out vec2 vUV;
out vec3 vColor;
void main() {
   gl_Position = uMVP * vec4(aPos, 1.0);
   vec3 n = uNormalMat * aNormal;
   float len = length(n);
   float d = len > 0.0 ? max(0.0, dot(n, uToSun) / len) : 0.0;
   vColor = min(uAmbient + uSunColor * d, vec3(1.0)) * uColor.rgb;
   vUV = aUV;
}
)";

inline constexpr const char* Fragment3D = R"(#version 330 core
in vec2 vUV;
in vec3 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
   fragColor = vec4(texture(uTex, vUV).rgb * vColor, 0.0);
}
)";

} // namespace GFXGLShaders
