// placeholder until the floor's first source lands
