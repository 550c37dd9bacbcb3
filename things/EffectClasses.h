// Gives the class factory the effect, projectile and one-shot classes, and the world its hooks into them.
#pragma once

void RegisterEffectClasses();
