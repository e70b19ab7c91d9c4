// Drawing the cylinder and its piston.
#include "Zylinder.h"

#include <GL/gl.h>

TKolben::TKolben(float Stroke, float Radius) : Stroke(Stroke), Radius(Radius) {}

void TKolben::Draw(float Position) {
  const float t = Stroke / 30.0f;  // half the piston thickness
  glBegin(GL_QUADS);
  glColor3f(0.1f, 0.1f, 0.1f);
  glVertex3f(0, -Radius, 0.1f);
  glVertex3f(0, Radius, 0.1f);
  glColor3f(0.2f, 0.2f, 0.2f);
  glVertex3f(Stroke, Radius, 0.1f);
  glVertex3f(Stroke, -Radius, 0.1f);

  glColor3f(0.7f, 0.7f, 0.7f);
  glVertex3f(Position - t, -Radius, 0);
  glVertex3f(Position - t, Radius, 0);
  glColor3f(0.8f, 0.8f, 0.8f);
  glVertex3f(Position + t, Radius, 0);
  glVertex3f(Position + t, -Radius, 0);
  glEnd();
}
