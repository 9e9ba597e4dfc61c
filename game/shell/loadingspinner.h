// The loading spinner: a turning disc shown while the game is busy between
// screens; every state draws it after its overlays and fade.
#pragma once

class ResourceTexture;

class LoadingSpinner {
 public:
  // Creates the disc's texture (start-up, once the resource manager exists).
  void Initialise();
  void Show();
  void Hide(int immediately);
  void Draw();

  ResourceTexture* texture = nullptr;
  float angle = 0.0f;
  float alpha = 127.0f;
  float targetAlpha = 127.0f;
};

extern LoadingSpinner TheLoadingSpinner;
