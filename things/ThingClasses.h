// Gives the class factory the create functions of the units, buildings and scenario markers.
#pragma once

void RegisterThingClasses();
